// Objects of the layer: an atomic reference count, an interface map, the
// two-step construction (FinalConstruct, FinalRelease), aggregation, and a
// counted pointer for their users.
#pragma once

#include <orvex/com/interfaces.hpp>

#include <atomic>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace Orvex::Spreadsheet::COM {

// The identifier of an interface type: specialised for every interface.
template <class I>
struct interface_id;

template <>
struct interface_id<IUnknown> {
    static IID const& get() { return IID_IUnknown; }
};
template <>
struct interface_id<IDispatch> {
    static IID const& get() { return IID_IDispatch; }
};
template <>
struct interface_id<IEnumVARIANT> {
    static IID const& get() { return IID_IEnumVARIANT; }
};
template <>
struct interface_id<ISupportErrorInfo> {
    static IID const& get() { return IID_ISupportErrorInfo; }
};
template <>
struct interface_id<IErrorInfo> {
    static IID const& get() { return IID_IErrorInfo; }
};
template <>
struct interface_id<ICreateErrorInfo> {
    static IID const& get() { return IID_ICreateErrorInfo; }
};
template <>
struct interface_id<IClassFactory> {
    static IID const& get() { return IID_IClassFactory; }
};
template <>
struct interface_id<IProvideClassInfo> {
    static IID const& get() { return IID_IProvideClassInfo; }
};

// A counted interface pointer.
template <class I>
class Ptr {
public:
    Ptr() = default;
    Ptr(I* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    Ptr(Ptr const& o) : Ptr(o.p_) {}
    Ptr(Ptr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ~Ptr() { reset(); }
    Ptr& operator=(Ptr o) {
        std::swap(p_, o.p_);
        return *this;
    }
    void reset() {
        if (p_) std::exchange(p_, nullptr)->Release();
    }
    // For out parameters: the pointer stored there is taken over.
    I** out() {
        reset();
        return &p_;
    }
    void** out_void() { return reinterpret_cast<void**>(out()); }
    I* get() const { return p_; }
    I* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    I* detach() { return std::exchange(p_, nullptr); }
    // Takes over a reference the caller owns.
    static Ptr adopt(I* p) {
        Ptr r;
        r.p_ = p;
        return r;
    }
    template <class J>
    Ptr<J> query() const {
        Ptr<J> r;
        if (p_) p_->QueryInterface(interface_id<J>::get(), r.out_void());
        return r;
    }

private:
    I* p_ = nullptr;
};

// Answers whether an interface pointer leads to an object of the asking
// module, and of which class.
struct IObjectIdentity : IUnknown {
    virtual void* ObjectOfType(std::type_info const& type) = 0;

protected:
    ~IObjectIdentity() = default;
};
extern IID const IID_IObjectIdentity;
template <>
struct interface_id<IObjectIdentity> {
    static IID const& get() { return IID_IObjectIdentity; }
};

// The object of class T behind an interface pointer, or null when the pointer
// is not one of T's objects (a client's own object, a proxy, another class).
template <class T>
T* ObjectOf(IUnknown* p) {
    if (!p) return nullptr;
    IObjectIdentity* identity = nullptr;
    if (FAILED(p->QueryInterface(IID_IObjectIdentity, reinterpret_cast<void**>(&identity))) ||
        !identity)
        return nullptr;
    // A COM object carries no kind: its class is asked for by its type information.
    void* const object = identity->ObjectOfType(typeid(T));
    identity->Release();
    return static_cast<T*>(object);
}

// No module to keep loaded.
struct NoModule {
    static void Lock() {}
    static void Unlock() {}
};

// The base of every object. Module::Lock/Unlock count the object for its module
// from construction to destruction. Primary is the main interface (answered
// also for IDispatch when it derives from it); Extra are further interfaces.
template <class Module, class Derived, class Primary, class... Extra>
class Object : public Primary, public Extra..., public IObjectIdentity {
public:
    // A new object with one reference for the caller, after FinalConstruct;
    // outer non-null aggregates it (and *object is then its inner unknown).
    static HRESULT Create(IUnknown* outer, IID const& iid, void** object) {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
        Derived* created = nullptr;
        HRESULT hr = Construct(outer, created);
        if (FAILED(hr)) return hr;
        hr = created->inner_.QueryInterface(iid, object);
        created->inner_.Release();
        return hr;
    }
    // A new object of this module's own, held by the pointer.
    static HRESULT Create(Ptr<Derived>& object) {
        Derived* created = nullptr;
        HRESULT const hr = Construct(nullptr, created);
        if (FAILED(hr)) return hr;
        object = created;
        created->inner_.Release();
        return S_OK;
    }
    // A new object whose references are counted by `outer` (it answers for
    // the object's identity and lifetime); *inner is the one reference of the
    // object's own, which destroys it when released.
    static HRESULT CreateContained(IUnknown* outer, IUnknown** inner, Derived** object) {
        Derived* created = nullptr;
        HRESULT const hr = Construct(outer, created);
        if (FAILED(hr)) return hr;
        *inner = &created->inner_;
        *object = created;
        return S_OK;
    }

    HRESULT QueryInterface(IID const& iid, void** object) final {
        return controlling_->QueryInterface(iid, object);
    }
    std::uint32_t AddRef() final { return controlling_->AddRef(); }
    std::uint32_t Release() final { return controlling_->Release(); }
    void* ObjectOfType(std::type_info const& type) final {
        // ObjectOf names the class it asks for by its type information (COM objects carry no kind).
        return type == typeid(Derived) ? static_cast<Derived*>(this) : nullptr;
    }

protected:
    Object() { Module::Lock(); }
    virtual ~Object() { Module::Unlock(); }
    Object(Object const&) = delete;
    Object& operator=(Object const&) = delete;

    virtual HRESULT FinalConstruct() { return S_OK; }
    virtual void FinalRelease() {}

    // The object's own interfaces, looked up by QueryInterface; each interface
    // begins with its IUnknown, so the pointer serves as the interface's.
    virtual IUnknown* Find(IID const& iid) {
        if (iid == interface_id<Primary>::get()) return static_cast<Primary*>(this);
        if constexpr (std::is_base_of_v<IDispatch, Primary>)
            if (iid == IID_IDispatch) return static_cast<Primary*>(this);
        if (iid == IID_IObjectIdentity) return static_cast<IObjectIdentity*>(this);
        IUnknown* found = nullptr;
        ((found = found
                      ? found
                      : (iid == interface_id<Extra>::get() ? static_cast<Extra*>(this) : nullptr)),
         ...);
        return found;
    }

private:
    // A new object after FinalConstruct, with one reference of its own.
    static HRESULT Construct(IUnknown* outer, Derived*& created) {
        created = new (std::nothrow) Derived();
        if (!created) return E_OUTOFMEMORY;
        if (outer) created->controlling_ = outer;
        created->inner_.AddRef();
        HRESULT const hr = static_cast<Object*>(created)->FinalConstruct();
        if (FAILED(hr)) {
            created->inner_.Release();
            created = nullptr;
        }
        return hr;
    }

    // The object's own identity and count, separate from the interfaces so
    // that an aggregated object's interfaces can delegate to the outer one.
    struct Inner : IUnknown {
        Object* self;
        std::atomic<std::uint32_t> count{0};

        explicit Inner(Object* s) : self(s) {}
        HRESULT QueryInterface(IID const& iid, void** object) override {
            if (!object) return E_POINTER;
            IUnknown* const found = iid == IID_IUnknown ? this : self->Find(iid);
            *object = found;
            if (!found) return E_NOINTERFACE;
            found->AddRef();
            return S_OK;
        }
        std::uint32_t AddRef() override { return ++count; }
        std::uint32_t Release() override {
            std::uint32_t const left = --count;
            if (left == 0) {
                // Guards against a release from FinalRelease deleting twice.
                count = 1;
                self->FinalRelease();
                delete self;
            }
            return left;
        }
        virtual ~Inner() = default;
    };

    Inner inner_{this};
    IUnknown* controlling_ = &inner_;
};

} // namespace Orvex::Spreadsheet::COM
