#pragma once

// Adapters: the row sources of the list views. A list view asks its adapter
// for the row count, lets it bind a row (fill a row panel built from the
// list's template), asks which view type a row in a given state takes (the
// list keeps separate pools of panels per view type) and, for rows of
// flexible height, how tall a bound row wants to be.
//
// Adapters are reference counted; the list view keeps its own reference, so
// the creator may drop its reference after SetAdapter. Observers registered
// with an adapter are told when the rows changed (the list rebinds and
// measures again), when only their look changed (the list repaints and
// recomputes states at the next paint) or when one row changed.
//
//   class CMyAdapter : public SAdapterBase {
//       int GetItemCount() override { return (int)m_rows.size(); }
//       void BindItemView(int position, SWindow* pItem, SXmlNode xmlTemplate) override {
//           if (pItem->GetChildrenCount() == 0) pItem->InitFromXml(xmlTemplate);
//           pItem->FindChildByName(L"txt")->SetWindowText(m_rows[position]);
//       }
//   };
//
// All calls happen on the UI thread.

#include <algorithm>
#include <string>
#include <vector>

#include "kit/core/geometry.h"
#include "kit/core/obj_ref.h"
#include "kit/core/winshim.h"
#include "kit/res/xml.h"
#include "kit/wnd/swindow.h"

namespace kit {

class ILvDataSetObserver : public IObjRef {
public:
    // Rows were added, removed or reordered.
    virtual void OnChanged() = 0;
    // The rows are the same but their look changed (selection, states).
    virtual void OnInvalidated() = 0;
    // One row's content changed.
    virtual void OnItemChanged(int position) = 0;
};

class ILvAdapter : public IObjRef {
public:
    // The adapter keeps a reference to each observer until it is
    // unregistered; registering one twice has no effect.
    virtual void RegisterDataSetObserver(ILvDataSetObserver* observer) = 0;
    virtual void UnregisterDataSetObserver(ILvDataSetObserver* observer) = 0;

    virtual int GetItemCount() = 0;
    // Fills the row panel `pItem` for row `position`. A panel without
    // children is new (or was emptied) and is built from `xmlTemplate`
    // first (pItem->InitFromXml); panels are reused for other rows of the
    // same view type.
    virtual void BindItemView(int position, SWindow* pItem, SXmlNode xmlTemplate) = 0;
    // The view type of a row in `state` (WndState_Hover, WndState_Check);
    // 0 .. GetViewTypeCount() - 1.
    virtual int GetViewType(int position, DWORD state) = 0;
    virtual int GetViewTypeCount() = 0;
    // The size a bound row wants inside `rcContainer` (flexible rows take
    // its height).
    virtual CSize GetViewSize(int position, SWindow* pItem, const CRect& rcContainer) = 0;
    virtual bool IsEmpty() = 0;
    virtual ULONG_PTR GetItemData(int position) = 0;
    virtual std::wstring GetItemDesc(int position) = 0;
    // The list's template, given once when the adapter is set.
    virtual void InitByTemplate(SXmlNode xmlTemplate) = 0;
};

// Sort flags of header items.
enum SHDSORTFLAG : UINT { ST_NULL = 0, ST_UP = 1, ST_DOWN = 2 };

// Adapters of the multi-column list views: each column shows the row-panel
// child named by GetColumnName.
class IMcAdapter : public ILvAdapter {
public:
    virtual std::wstring GetColumnName(int iCol) const = 0;
    virtual bool IsColumnVisible(int /*iCol*/) const { return true; }
    // The user clicked column `iCol`; `flags` holds every column's sort flag
    // (by display order) and may be changed. True when the rows were sorted
    // again (the list then takes the flags into its header and refreshes).
    virtual bool OnSort(int /*iCol*/, SHDSORTFLAG* /*flags*/, int /*nCols*/) { return false; }
};

// The observer list and defaults of every adapter operation but the row
// count and the binding.
template <class BaseClass>
class LvAdatperImpl : public TObjRefImpl<BaseClass> {
public:
    ~LvAdatperImpl() override {
        for (ILvDataSetObserver* observer : m_observers) observer->Release();
    }

    void RegisterDataSetObserver(ILvDataSetObserver* observer) override {
        if (!observer ||
            std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end()) {
            return;
        }
        observer->AddRef();
        m_observers.push_back(observer);
    }
    void UnregisterDataSetObserver(ILvDataSetObserver* observer) override {
        const auto found = std::find(m_observers.begin(), m_observers.end(), observer);
        if (found == m_observers.end()) return;
        m_observers.erase(found);
        observer->Release();
    }

    void notifyDataSetChanged() {
        Notify([](ILvDataSetObserver* o) { o->OnChanged(); });
    }
    void notifyDataSetInvalidated() {
        Notify([](ILvDataSetObserver* o) { o->OnInvalidated(); });
    }
    void notifyItemDataChanged(int position) {
        Notify([position](ILvDataSetObserver* o) { o->OnItemChanged(position); });
    }

    int GetViewType(int position, DWORD /*state*/) override { return GetItemViewType(position); }
    int GetViewTypeCount() override { return 1; }
    CSize GetViewSize(int /*position*/, SWindow* pItem, const CRect& rcContainer) override {
        return pItem ? pItem->GetDesiredSize(rcContainer.Width(), -1) : CSize();
    }
    bool IsEmpty() override { return this->GetItemCount() <= 0; }
    ULONG_PTR GetItemData(int /*position*/) override { return 0; }
    std::wstring GetItemDesc(int /*position*/) override { return {}; }
    void InitByTemplate(SXmlNode /*xmlTemplate*/) override {}

    // A row's identity (its position unless rows carry ids).
    virtual long GetItemId(int position) { return position; }
    // The view type of a row regardless of its state.
    virtual int GetItemViewType(int /*position*/) { return 0; }

    size_t ObserverCount() const { return m_observers.size(); }

private:
    template <typename Fn>
    void Notify(Fn fn) {
        // Observers may unregister while being told; each is held meanwhile.
        const std::vector<ILvDataSetObserver*> observers = m_observers;
        for (ILvDataSetObserver* o : observers) o->AddRef();
        for (ILvDataSetObserver* o : observers) {
            if (std::find(m_observers.begin(), m_observers.end(), o) != m_observers.end()) fn(o);
        }
        for (ILvDataSetObserver* o : observers) o->Release();
    }

    std::vector<ILvDataSetObserver*> m_observers;
};

// The base of single-column adapters ("listview").
class SAdapterBase : public LvAdatperImpl<ILvAdapter> {};

// The base of multi-column adapters.
class SMcAdapterBase : public LvAdatperImpl<IMcAdapter> {
public:
    std::wstring GetColumnName(int /*iCol*/) const override { return {}; }
};

}  // namespace kit
