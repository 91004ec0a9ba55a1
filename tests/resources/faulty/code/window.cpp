// Code with faults the lint must find; comments such as Tr(L"注释") or
// FindChildByName(L"in_a_comment") do not count.
void Faulty() {
    Tr(L"已翻译");
    Tr(L"没有翻译");
    Tr(L"已翻译", L"other_context");
    FindChildByName(L"txt_ok");
    FindChildByName2<SWindow>(L"ghost_widget");
    UiNames().ghost_member;
    LoadLayout(L"LAYOUT:XML_BAD");
    LoadLayout(L"LAYOUT:XML_NOWHERE");
    UiRes().SMENUEX.menu_missing;
    Log("http://example.invalid/" /* not a comment start */);
}
