/*
 * Wraps pugixml behind handle types that hold raw node and attribute pointers and convert names
 * and text between UTF-8 and wide strings. Look-ups by name convert the wanted name to UTF-8 once,
 * then compare bytes, folding only ASCII letters unless case is asked for. Child and sibling walks
 * skip non-element nodes. SXmlDoc owns the pugixml document; its handles point into that document.
 */
#include "kit/res/xml.h"

#include <pugixml.hpp>
#include <sstream>

#include "platform/utf.h"

namespace kit {

namespace {

// Only ASCII letters are folded; every other byte is returned unchanged.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A null name counts as empty. Lengths are compared first, then bytes, so non-ASCII UTF-8 bytes
// must match exactly even when case is ignored.
bool NameMatches(const char* name, std::string_view wanted, bool caseSensitive) {
    const std::string_view have(name ? name : "");
    if (have.size() != wanted.size()) {
        return false;
    }
    if (caseSensitive) {
        return have == wanted;
    }
    for (size_t i = 0; i < have.size(); ++i) {
        if (LowerAscii(have[i]) != LowerAscii(wanted[i])) {
            return false;
        }
    }
    return true;
}

// A null pointer gives empty text rather than a failed conversion.
std::wstring Wide(const char* text) {
    return text ? platform::Utf8ToWide(text) : std::wstring();
}

pugi::xml_node NodeOf(pugi::xml_node_struct* node) {
    return pugi::xml_node(node);
}

// Skips text, comments and other non-element nodes, returning the first element at or after node,
// or an empty node.
pugi::xml_node NextElement(pugi::xml_node node) {
    while (node && node.type() != pugi::node_element) {
        node = node.next_sibling();
    }
    return node;
}

}  // namespace

std::wstring SXmlAttr::Name() const {
    return Wide(pugi::xml_attribute(m_attr).name());
}

std::wstring SXmlAttr::Value() const {
    return Wide(pugi::xml_attribute(m_attr).value());
}

SXmlAttr SXmlAttr::Next() const {
    return SXmlAttr(pugi::xml_attribute(m_attr).next_attribute().internal_object());
}

bool SXmlNode::IsElement() const {
    return NodeOf(m_node).type() == pugi::node_element;
}

std::wstring SXmlNode::Name() const {
    return Wide(NodeOf(m_node).name());
}

std::wstring SXmlNode::Text() const {
    return Wide(NodeOf(m_node).child_value());
}

SXmlAttr SXmlNode::FirstAttribute() const {
    return SXmlAttr(NodeOf(m_node).first_attribute().internal_object());
}

// A linear scan that returns the first attribute that matches, so with duplicates the earliest one
// wins.
SXmlAttr SXmlNode::Attribute(std::wstring_view name, bool caseSensitive) const {
    const std::string wanted = platform::WideToUtf8(name);
    for (pugi::xml_attribute attr = NodeOf(m_node).first_attribute(); attr;
         attr = attr.next_attribute()) {
        if (NameMatches(attr.name(), wanted, caseSensitive)) {
            return SXmlAttr(attr.internal_object());
        }
    }
    return SXmlAttr();
}

// Uses the default case-insensitive match, so "NAME" finds name="x".
std::wstring SXmlNode::AttributeValue(std::wstring_view name, std::wstring_view fallback) const {
    const SXmlAttr attr = Attribute(name);
    return attr ? attr.Value() : std::wstring(fallback);
}

SXmlNode SXmlNode::FirstChild() const {
    if (!m_node) return SXmlNode();
    // The first child may be text or a comment, so NextElement moves on to the first element.
    return SXmlNode(NextElement(NodeOf(m_node).first_child()).internal_object());
}

SXmlNode SXmlNode::Child(std::wstring_view name, bool caseSensitive) const {
    const std::string wanted = platform::WideToUtf8(name);
    for (SXmlNode child = FirstChild(); child; child = child.NextSibling()) {
        // Children come from FirstChild and NextSibling, so only elements are compared.
        if (NameMatches(NodeOf(child.m_node).name(), wanted, caseSensitive)) {
            return child;
        }
    }
    return SXmlNode();
}

SXmlNode SXmlNode::NextSibling() const {
    if (!m_node) return SXmlNode();
    return SXmlNode(NextElement(NodeOf(m_node).next_sibling()).internal_object());
}

SXmlNode SXmlNode::NextSibling(std::wstring_view name, bool caseSensitive) const {
    const std::string wanted = platform::WideToUtf8(name);
    // The search starts after this node, so the node itself is never returned.
    for (SXmlNode sibling = NextSibling(); sibling; sibling = sibling.NextSibling()) {
        if (NameMatches(NodeOf(sibling.m_node).name(), wanted, caseSensitive)) {
            return sibling;
        }
    }
    return SXmlNode();
}

SXmlNode SXmlNode::Parent() const {
    return SXmlNode(NodeOf(m_node).parent().internal_object());
}

bool SXmlNode::SetAttribute(std::wstring_view name, std::wstring_view value) {
    if (!m_node) return false;
    pugi::xml_node node = NodeOf(m_node);
    const std::string narrowName = platform::WideToUtf8(name);
    pugi::xml_attribute attr;
    // The match ignores case, so setting "Width" rewrites an existing "width" attribute and keeps
    // its old spelling.
    for (attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
        if (NameMatches(attr.name(), narrowName, false)) break;
    }
    if (!attr) {
        // No match appends a new attribute with the name as given.
        attr = node.append_attribute(narrowName.c_str());
    }
    return attr && attr.set_value(platform::WideToUtf8(value).c_str());
}

SXmlNode SXmlNode::AppendChild(std::wstring_view name) {
    if (!m_node) return SXmlNode();
    return SXmlNode(
        NodeOf(m_node).append_child(platform::WideToUtf8(name).c_str()).internal_object());
}

SXmlNode SXmlNode::AppendCopy(const SXmlNode& source) {
    if (!m_node || !source) return SXmlNode();
    return SXmlNode(NodeOf(m_node).append_copy(NodeOf(source.m_node)).internal_object());
}

std::wstring SXmlNode::ToString() const {
    std::ostringstream out;
    // format_raw prints with no indentation or line breaks, so the text is the markup alone.
    NodeOf(m_node).print(out, "", pugi::format_raw);
    return platform::Utf8ToWide(out.str());
}

// Construction always creates a document, so Root is valid on a fresh object.
SXmlDoc::SXmlDoc() : m_doc(std::make_unique<pugi::xml_document>()) {}
SXmlDoc::~SXmlDoc() = default;
SXmlDoc::SXmlDoc(SXmlDoc&&) noexcept = default;
SXmlDoc& SXmlDoc::operator=(SXmlDoc&&) noexcept = default;

bool SXmlDoc::LoadBuffer(const void* data, size_t size) {
    // A moved-from object has no document; loading gives it a new one.
    if (!m_doc) {
        m_doc = std::make_unique<pugi::xml_document>();
    }
    // pugixml's default options choose the encoding from the bytes.
    const pugi::xml_parse_result result = m_doc->load_buffer(data, size);
    if (!result) {
        // The text reads like "<description> at offset 12", the byte offset where parsing stopped.
        m_error = platform::Utf8ToWide(result.description()) + L" at offset " +
                  std::to_wstring(result.offset);
        // A failed load empties the document, so no partial tree is left and old handles into it
        // are no longer usable.
        m_doc->reset();
        return false;
    }
    m_error.clear();
    return true;
}

bool SXmlDoc::LoadString(std::wstring_view xml) {
    // The wide text is converted to UTF-8 before parsing.
    const std::string narrow = platform::WideToUtf8(xml);
    return LoadBuffer(narrow.data(), narrow.size());
}

void SXmlDoc::Reset() {
    if (m_doc) m_doc->reset();
    m_error.clear();
}

SXmlNode SXmlDoc::Root() const {
    return m_doc ? SXmlNode(m_doc->internal_object()) : SXmlNode();
}

SXmlNode SXmlDoc::RootElement() const {
    // The document node's first element child, skipping any declaration or comment before it.
    return Root().FirstChild();
}

}  // namespace kit
