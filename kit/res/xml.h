#pragma once

// XML documents for layouts, skins, styles and language packs, read with
// pugixml and offered as wide text. Nodes are light handles into their
// document and stay valid while it lives. Attribute and child names given to
// the look-ups match without regard to case unless asked otherwise.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace pugi {
struct xml_attribute_struct;
struct xml_node_struct;
class xml_document;
}  // namespace pugi

namespace kit {

class SXmlAttr {
public:
    SXmlAttr() = default;
    explicit SXmlAttr(pugi::xml_attribute_struct* attr) : m_attr(attr) {}

    explicit operator bool() const { return m_attr != nullptr; }
    std::wstring Name() const;
    std::wstring Value() const;
    SXmlAttr Next() const;

private:
    pugi::xml_attribute_struct* m_attr = nullptr;
};

class SXmlNode {
public:
    SXmlNode() = default;
    explicit SXmlNode(pugi::xml_node_struct* node) : m_node(node) {}

    explicit operator bool() const { return m_node != nullptr; }
    bool IsElement() const;
    std::wstring Name() const;
    // The text directly inside the element.
    std::wstring Text() const;

    SXmlAttr FirstAttribute() const;
    SXmlAttr Attribute(std::wstring_view name, bool caseSensitive = false) const;
    // The attribute's value, or `fallback` when it is missing.
    std::wstring AttributeValue(std::wstring_view name, std::wstring_view fallback = {}) const;
    bool HasAttribute(std::wstring_view name) const { return static_cast<bool>(Attribute(name)); }

    // Element children only.
    SXmlNode FirstChild() const;
    SXmlNode Child(std::wstring_view name, bool caseSensitive = false) const;
    SXmlNode NextSibling() const;
    SXmlNode NextSibling(std::wstring_view name, bool caseSensitive = false) const;
    SXmlNode Parent() const;

    // Editing: sets (or adds) an attribute; appends an element child.
    bool SetAttribute(std::wstring_view name, std::wstring_view value);
    SXmlNode AppendChild(std::wstring_view name);
    // A deep copy of `source` appended as the last child.
    SXmlNode AppendCopy(const SXmlNode& source);

    // The element and its content as XML text.
    std::wstring ToString() const;

    pugi::xml_node_struct* Internal() const { return m_node; }
    friend bool operator==(const SXmlNode& a, const SXmlNode& b) { return a.m_node == b.m_node; }

private:
    pugi::xml_node_struct* m_node = nullptr;
};

class SXmlDoc {
public:
    SXmlDoc();
    ~SXmlDoc();
    SXmlDoc(SXmlDoc&&) noexcept;
    SXmlDoc& operator=(SXmlDoc&&) noexcept;
    SXmlDoc(const SXmlDoc&) = delete;
    SXmlDoc& operator=(const SXmlDoc&) = delete;

    // Bytes in UTF-8 or UTF-16 (with a byte-order mark); the previous content
    // is dropped. False, with an error text, for malformed XML.
    bool LoadBuffer(const void* data, size_t size);
    bool LoadString(std::wstring_view xml);
    void Reset();

    // The document node (parent of the root element).
    SXmlNode Root() const;
    // The first element of the document.
    SXmlNode RootElement() const;
    const std::wstring& ErrorText() const { return m_error; }

private:
    std::unique_ptr<pugi::xml_document> m_doc;
    std::wstring m_error;
};

}  // namespace kit
