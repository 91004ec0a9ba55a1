/*
 * Checks the XML wrapper on wide text and UTF-16 with a byte order mark, where lookups of
 * attributes and children ignore case unless a true flag asks for exact case. A failed parse
 * leaves an empty root that still answers queries with empty values and carries an error text.
 * Editing keeps one attribute per name regardless of case, and serialising escapes the special
 * characters that a copy reads back.
 */
#include "kit/res/xml.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kit::SXmlDoc;
using kit::SXmlNode;

TEST(Xml, WideTextAndCaseInsensitiveLookups) {
    SXmlDoc doc;
    ASSERT_TRUE(
        doc.LoadString(L"<root ColorText=\"#444\" name=\"根\"><!-- note -->text<Child a=\"1\"/>"
                       L"<other/><child a=\"2\"/></root>"));
    const SXmlNode root = doc.RootElement();
    EXPECT_EQ(root.Name(), L"root");
    EXPECT_EQ(root.AttributeValue(L"colortext"), L"#444");
    // The true flag asks for an exact-case match, so "colortext" does not find ColorText.
    EXPECT_FALSE(root.Attribute(L"colortext", true));
    EXPECT_EQ(root.AttributeValue(L"name"), L"根");
    EXPECT_EQ(root.AttributeValue(L"missing", L"fallback"), L"fallback");
    // Children are elements only, comments and text are skipped.
    EXPECT_EQ(root.FirstChild().Name(), L"Child");
    EXPECT_EQ(root.Child(L"child").AttributeValue(L"a"), L"1");
    // With exact case the lower-case child with a=2 is found, while the plain lookup stops at
    // "Child".
    EXPECT_EQ(root.Child(L"child", true).AttributeValue(L"a"), L"2");
    EXPECT_EQ(root.Child(L"child").NextSibling(L"CHILD").AttributeValue(L"a"), L"2");
    // Text returns the element's text content; the comment is not part of it.
    EXPECT_EQ(root.Text(), L"text");
    EXPECT_EQ(root.FirstChild().Parent(), root);
}

TEST(Xml, Utf16WithByteOrderMark) {
    const std::u16string text = u"\xFEFF<a t=\"微软雅黑\"/>";
    SXmlDoc doc;
    // The length is given in bytes, and the byte order mark tells the parser the text is UTF-16.
    ASSERT_TRUE(doc.LoadBuffer(text.data(), text.size() * sizeof(char16_t)));
    EXPECT_EQ(doc.RootElement().AttributeValue(L"t"), L"微软雅黑");
}

TEST(Xml, MalformedTextFailsWithAReason) {
    SXmlDoc doc;
    EXPECT_FALSE(doc.LoadString(L"<a><b></a>"));
    EXPECT_FALSE(doc.ErrorText().empty());
    // After a failed load the root node tests false, and calls on it return empty nodes and empty
    // values.
    EXPECT_FALSE(doc.RootElement());
    EXPECT_FALSE(doc.RootElement().FirstChild());
    EXPECT_EQ(doc.RootElement().AttributeValue(L"x"), L"");
}

TEST(Xml, EditingKeepsOneAttributePerName) {
    SXmlDoc doc;
    ASSERT_TRUE(doc.LoadString(L"<a Width=\"1\"/>"));
    SXmlNode a = doc.RootElement();
    // The name matches the existing Width attribute regardless of case, so its value is replaced
    // and the original spelling is kept.
    EXPECT_TRUE(a.SetAttribute(L"width", L"116px"));
    SXmlNode b = a.AppendChild(L"b");
    b.SetAttribute(L"text", L"确定 & \"ok\"");
    EXPECT_EQ(a.ToString(), L"<a Width=\"116px\"><b text=\"确定 &amp; &quot;ok&quot;\"/></a>");
    SXmlDoc copy;
    copy.Root().AppendCopy(a);
    // The copy taken with AppendCopy keeps the value, and the escaped characters read back
    // unescaped.
    EXPECT_EQ(copy.RootElement().Child(L"b").AttributeValue(L"text"), L"确定 & \"ok\"");
}

}  // namespace
