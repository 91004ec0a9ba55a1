/*
 * Base behaviour of the object model: no attribute is known at this level, so SetAttribute answers
 * E_FAIL. XML loading passes each attribute to SetAttribute and then calls OnInitFinished. TrText
 * resolves a string reference and then translates it.
 */
#include "kit/wnd/sobject.h"

#include "kit/app/application.h"

namespace kit {

HRESULT SObject::SetAttribute(const std::wstring&, const std::wstring&, BOOL) {
    return E_FAIL;
}

BOOL SObject::InitFromXml(SXmlNode node) {
    if (!node) return FALSE;
    for (SXmlAttr a = node.FirstAttribute(); a; a = a.Next()) {
        // The answers are ignored, so an unknown or rejected attribute does not stop the load.
        SetAttribute(a.Name(), a.Value(), TRUE);
    }
    OnInitFinished(node);
    return TRUE;
}

void SObject::OnInitFinished(SXmlNode) {}

HRESULT SObject::AfterAttribute(const std::wstring&, const std::wstring&, BOOL, HRESULT hr) {
    return hr;
}

std::wstring SObject::TrText(const std::wstring& value) const {
    const std::wstring text = ResolveStringRef(value);
    SApplication* app = SApplication::getSingletonPtr();
    return app ? app->tr(text, GetTrCtx()) : text;
}

}  // namespace kit
