/*
 * Implements the test engine's views. Each view adds itself to its engine's list when built and
 * removes itself when destroyed. It records each request both on itself and on the engine, and it
 * passes the test's page actions straight to its client. Load reports the load's begin to the
 * client at once; the end comes only when the test calls FinishLoad.
 */
#include "webengine/fake/fake_web_engine.h"

#include <algorithm>

namespace webengine {

FakeWebView::FakeWebView(FakeWebEngine& engine, IWebViewClient* client)
    : m_engine(engine), m_client(client) {
    m_engine.m_views.push_back(this);
}

FakeWebView::~FakeWebView() {
    auto& views = m_engine.m_views;
    // Removes only this view, so Views and LastView list just the views still alive, while the
    // engine's loads and stops keep their history.
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
}

void FakeWebView::SetGeometry(int x_, int y_, int width_, int height_) {
    x = x_;
    y = y_;
    width = width_;
    height = height_;
}

void FakeWebView::Stop() {
    ++stops;
    ++m_engine.stops;
}

void FakeWebView::Load(const std::wstring& url) {
    loads.push_back(url);
    m_engine.loads.push_back(url);
    m_client->OnLoadBegin();
}

void FakeWebView::FinishLoad(bool succeeded) {
    m_client->OnLoadFinished(succeeded);
}

void FakeWebView::ChangeUrl(const std::wstring& url) {
    m_client->OnUrlChanged(url);
}

void FakeWebView::SetContentSize(int width_, int height_) {
    contentSize = {width_, height_};
    m_client->OnContentSizeChanged();
}

void FakeWebView::RequestNewWindow(const std::wstring& url) {
    m_client->OnNewWindowBlocked(url);
}

bool FakeWebView::IsBound(const std::wstring& name) const {
    return std::find(bindings.functions.begin(), bindings.functions.end(), name) !=
           bindings.functions.end();
}

bool FakeWebView::Call(const std::wstring& name, const std::vector<WebValue>& args,
                       const std::wstring& origin) {
    if (!IsBound(name)) return false;
    // With origin checks on, an empty bound origin lets no call through, so a view that was never
    // given bindings delivers nothing.
    if (checksOrigin && (bindings.origin.empty() || origin != bindings.origin)) return false;
    m_client->OnPageCall(name, args, origin);
    return true;
}

std::wstring FakeWebView::CallConstant(const std::wstring& name, const std::wstring& origin) const {
    // This compares origins whatever checksOrigin says, and a constant whose value is empty reads
    // the same as no such function.
    if (origin != bindings.origin) return {};
    for (const auto& constant : bindings.constants) {
        if (constant.name == name) return constant.value;
    }
    return {};
}

std::unique_ptr<IWebView> FakeWebEngine::CreateView(IWebViewClient* client) {
    // A refused view is not counted in viewsCreated.
    if (refuseViews) return nullptr;
    ++viewsCreated;
    return std::make_unique<FakeWebView>(*this, client);
}

}  // namespace webengine
