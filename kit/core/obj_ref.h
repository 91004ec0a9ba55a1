#pragma once

// Reference counting of kit objects (windows, skins, providers, ...). An
// object starts with one reference, owned by whoever created it; the last
// Release calls OnFinalRelease, which deletes the object unless a class
// overrides it. Counts are atomic, but only the UI thread may use an object
// whose class says so.

#include <atomic>
#include <utility>

namespace kit {

class IObjRef {
public:
    virtual ~IObjRef() = default;
    virtual long AddRef() = 0;
    virtual long Release() = 0;
    virtual void OnFinalRelease() = 0;
};

// Counting for any interface that derives from IObjRef.
template <typename Base = IObjRef>
class TObjRefImpl : public Base {
public:
    template <typename... Args>
    explicit TObjRefImpl(Args&&... args) : Base(std::forward<Args>(args)...) {}

    long AddRef() override { return ++m_refs; }
    long Release() override {
        const long left = --m_refs;
        if (left == 0) {
            this->OnFinalRelease();
        }
        return left;
    }
    void OnFinalRelease() override { delete this; }
    long GetRefCount() const { return m_refs.load(); }

private:
    std::atomic<long> m_refs{1};
};

// Holds one reference. Taking a raw pointer adds a reference (the creator
// keeps its own); Attach adopts the creator's reference instead.
template <typename T>
class SAutoRefPtr {
public:
    SAutoRefPtr() = default;
    SAutoRefPtr(T* p) : m_p(p) {  // NOLINT: implicit like its COM model
        if (m_p) m_p->AddRef();
    }
    SAutoRefPtr(const SAutoRefPtr& o) : SAutoRefPtr(o.m_p) {}
    SAutoRefPtr(SAutoRefPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    ~SAutoRefPtr() { Reset(); }

    SAutoRefPtr& operator=(T* p) {
        if (p) p->AddRef();
        Reset();
        m_p = p;
        return *this;
    }
    SAutoRefPtr& operator=(const SAutoRefPtr& o) { return *this = o.m_p; }
    SAutoRefPtr& operator=(SAutoRefPtr&& o) noexcept {
        if (this != &o) {
            Reset();
            m_p = std::exchange(o.m_p, nullptr);
        }
        return *this;
    }

    // Adopts a reference the caller already owns.
    static SAutoRefPtr Adopt(T* p) {
        SAutoRefPtr r;
        r.m_p = p;
        return r;
    }
    void Attach(T* p) {
        Reset();
        m_p = p;
    }
    T* Detach() { return std::exchange(m_p, nullptr); }
    void Reset() {
        if (T* p = std::exchange(m_p, nullptr)) p->Release();
    }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    operator T*() const { return m_p; }  // NOLINT: reads like the raw pointer it wraps
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

}  // namespace kit
