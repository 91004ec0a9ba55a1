/*
 * Reads language packs into font and context maps, and lets a manager answer lookups from its
 * installed packs, newest first. Translator::Load fills the two maps that tr and GetFontFace read.
 * TranslatorMgr keeps reference-counted packs and asks each in turn, falling back to the source
 * text. Both objects are handed out through Adopt, so the caller holds their single reference.
 */
#include "kit/app/translator.h"

#include <algorithm>
#include <map>
#include <vector>

#include "kit/core/attr_parsers.h"

namespace kit {

namespace {

// A child element's text, or the attribute of that name.
std::wstring PartOf(const SXmlNode& message, const wchar_t* name) {
    // If both are present, a child element of that name wins over the attribute.
    if (const SXmlNode child = message.Child(name)) return child.Text();
    return message.AttributeValue(name);
}

class Translator : public TObjRefImpl<ITranslator> {
public:
    BOOL Load(SXmlNode language) override {
        if (!language || !attr::NameEquals(language.Name(), L"language")) return FALSE;
        m_name = language.AttributeValue(L"name");
        m_guid = language.AttributeValue(L"guid");
        // Clearing first makes a second Load replace the earlier content instead of adding to it.
        m_fonts.clear();
        m_contexts.clear();
        if (const SXmlNode fonts = language.Child(L"fonts")) {
            for (SXmlNode font = fonts.Child(L"font"); font; font = font.NextSibling(L"font")) {
                const std::wstring name = font.AttributeValue(L"name");
                // A later font with the same name overwrites the earlier face; fonts without a
                // name are skipped.
                if (!name.empty()) m_fonts[name] = font.AttributeValue(L"face");
            }
        }
        for (SXmlNode context = language.Child(L"context"); context;
             context = context.NextSibling(L"context")) {
            // Contexts with the same name merge into one map. A context with no usable messages
            // still gets an empty entry.
            auto& messages = m_contexts[context.AttributeValue(L"name")];
            for (SXmlNode message = context.Child(L"message"); message;
                 message = message.NextSibling(L"message")) {
                const std::wstring source = PartOf(message, L"source");
                const std::wstring translation = PartOf(message, L"translation");
                // A message missing its source or its translation is dropped, so tr finds nothing
                // and the manager moves on to the next pack.
                if (!source.empty() && !translation.empty()) {
                    // emplace keeps the first translation when a source repeats within a context.
                    messages.emplace(source, translation);
                }
            }
        }
        return TRUE;
    }

    std::wstring GetName() const override { return m_name; }
    std::wstring GetGuid() const override { return m_guid; }

    std::optional<std::wstring> tr(const std::wstring& source,
                                   const std::wstring& context) const override {
        // Context and source both match exactly, case included, because these maps use the default
        // ordering.
        const auto ctx = m_contexts.find(context);
        if (ctx == m_contexts.end()) return std::nullopt;
        const auto found = ctx->second.find(source);
        if (found == ctx->second.end()) return std::nullopt;
        return found->second;
    }

    std::optional<std::wstring> GetFontFace(const std::wstring& name) const override {
        const auto found = m_fonts.find(name);
        // A font with an empty face counts as absent, so an older pack's face can still answer.
        if (found == m_fonts.end() || found->second.empty()) return std::nullopt;
        return found->second;
    }

private:
    std::wstring m_name;
    std::wstring m_guid;
    std::map<std::wstring, std::wstring> m_fonts;
    std::map<std::wstring, std::map<std::wstring, std::wstring>> m_contexts;
};

class TranslatorMgr : public TObjRefImpl<ITranslatorMgr> {
public:
    SAutoRefPtr<ITranslator> CreateTranslator() override {
        return SAutoRefPtr<ITranslator>::Adopt(new Translator());
    }

    BOOL InstallTranslator(ITranslator* translator) override {
        if (!translator) return FALSE;
        const std::wstring guid = translator->GetGuid();
        // Refuses the same object twice, and any pack sharing a guid with one already installed.
        // This keeps guids unique, which UninstallTranslator relies on.
        const bool known = std::any_of(m_installed.begin(), m_installed.end(), [&](const auto& t) {
            return t.get() == translator || t->GetGuid() == guid;
        });
        if (known) return FALSE;
        // Inserting at the front makes the newest pack answer first.
        m_installed.insert(m_installed.begin(), SAutoRefPtr<ITranslator>(translator));
        return TRUE;
    }

    BOOL UninstallTranslator(const std::wstring& guid) override {
        const auto found = std::find_if(m_installed.begin(), m_installed.end(),
                                        [&](const auto& t) { return t->GetGuid() == guid; });
        if (found == m_installed.end()) return FALSE;
        m_installed.erase(found);
        return TRUE;
    }

    // The language name is only stored and returned; neither tr nor GetFontFace looks at it.
    void SetLanguage(const std::wstring& name) override { m_language = name; }
    std::wstring GetLanguage() const override { return m_language; }

    std::wstring tr(const std::wstring& source, const std::wstring& context) const override {
        for (const auto& translator : m_installed) {
            // The first pack that knows the text wins. For example, with pack A installed and then
            // pack B, both translating "确定", B's text is returned.
            if (auto text = translator->tr(source, context)) return *text;
        }
        // Text no pack translates comes back unchanged.
        return source;
    }

    std::optional<std::wstring> GetFontFace(const std::wstring& name) const override {
        for (const auto& translator : m_installed) {
            if (auto face = translator->GetFontFace(name)) return face;
        }
        return std::nullopt;
    }

private:
    std::vector<SAutoRefPtr<ITranslator>> m_installed;  // most recent first
    std::wstring m_language;
};

}  // namespace

SAutoRefPtr<ITranslatorMgr> CreateTranslatorMgr() {
    return SAutoRefPtr<ITranslatorMgr>::Adopt(new TranslatorMgr());
}

}  // namespace kit
