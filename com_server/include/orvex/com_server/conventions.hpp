// What every method of the server shares: the module's lock count, the one
// engine lock, error objects with their per-step codes, dispatch from the type
// library, and the wrapper that holds its application, its parent and its
// engine object.
#pragma once

#include <orvex/com_server/interfaces.hpp>
#include <orvex/interface/liveness.hpp>

#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>

namespace Orvex::Spreadsheet::COM {

// Counts the module's objects and server locks; DllCanUnloadNow answers S_OK at zero.
struct Module {
    static void Lock();
    static void Unlock();
    static long LockCount();
};

// The one engine lock: a recursive mutex that lives as long as the process,
// whatever application objects come and go.
std::recursive_mutex& EngineLock();

// Holds the engine lock from construction until Release or destruction.
class EngineGuard {
public:
    EngineGuard() { EngineLock().lock(); }
    // Takes the lock only when asked to.
    explicit EngineGuard(bool take) : held_(take) {
        if (take) EngineLock().lock();
    }
    ~EngineGuard() { Release(); }
    EngineGuard(EngineGuard const&) = delete;
    EngineGuard& operator=(EngineGuard const&) = delete;
    void Release() {
        if (held_) {
            held_ = false;
            EngineLock().unlock();
        }
    }

private:
    bool held_ = true;
};

// The HRESULT of an error code: severity error, facility "interface".
constexpr HRESULT ErrorResult(int code) {
    return hresult(0x80040000u | static_cast<unsigned>(code));
}
// The code of a failure in a member that has no code of its own: 0x80040200.
constexpr int code_unlisted = 512;

// Posts the thread's error object (the description, the coclass's CLSID, the
// source) and returns ErrorResult(code); the HRESULT is returned even when no
// error object can be made.
HRESULT ReportError(int code, std::string const& description, CLSID const& clsid,
                    char const* source);

// The position of an interface in the type library.
std::uint16_t TypeIndexOf(IID const& iid);

// The class's own name ("Range") from its source text.
inline char const* ClassName(char const* source) {
    char const* const colon = std::strrchr(source, ':');
    return colon ? colon + 1 : source;
}

// Checks the out pointer (E_POINTER when it cannot take a T) and clears it.
template <class T>
bool Writable(T* out) {
    if (!IsWritable(out, sizeof(T))) return false;
    if constexpr (std::is_same_v<T, VARIANT>)
        VariantInit(out);
    else
        *out = T{};
    return true;
}

// The number into *out after the out-pointer check.
inline HRESULT ReturnLong(LONG value, LONG* out) {
    if (!Writable(out)) return E_POINTER;
    *out = value;
    return S_OK;
}

// A new BSTR of the text into *out; E_FAIL when none could be allocated.
HRESULT ReturnText(std::string const& text, BSTR* out);

// Asks an object for interface J into *out.
template <class J, class P>
HRESULT ReturnAs(P* object, J** out) {
    if (!object) return E_FAIL;
    return object->QueryInterface(interface_id<J>::get(), reinterpret_cast<void**>(out));
}

// The base of the server's dispatch classes: IDispatch from the type library,
// ISupportErrorInfo for the class's own interface, failures as error objects
// with the CLSID and source text of the interface's coclass.
template <class Derived, class I, class... Extra>
class Dispatch : public Object<Module, Derived, I, ISupportErrorInfo, Extra...> {
public:
    static CLSID const& clsid() { return coclass_of<I>::clsid(); }
    static constexpr char const* source = coclass_of<I>::source;

    HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t index, LCID, ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        Ptr<ITypeLib> library;
        HRESULT const hr = CreateTypeLib(TypeLibrary(), static_cast<I*>(this), library.out());
        if (FAILED(hr)) return hr;
        return library->GetTypeInfo(TypeIndex(), info);
    }
    HRESULT GetIDsOfNames(IID const&, OLECHAR const* const* names, std::uint32_t count, LCID,
                          DISPID* ids) override {
        return IDsOfNamesFromTable(TypeLibrary(), TypeIndex(), names, count, ids);
    }
    HRESULT Invoke(DISPID member, IID const&, LCID, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, std::uint32_t* argument_error) override {
        return InvokeFromTable(TypeLibrary(), TypeIndex(), static_cast<I*>(this), member, flags,
                               params, result, exception, argument_error);
    }
    HRESULT InterfaceSupportsErrorInfo(IID const& iid) override {
        return iid == interface_id<I>::get() ? S_OK : S_FALSE;
    }

protected:
    static std::uint16_t TypeIndex() {
        static std::uint16_t const index = TypeIndexOf(interface_id<I>::get());
        return index;
    }

    HRESULT Fail(int code, std::string const& description) {
        return ReportError(code, description, clsid(), source);
    }
    // Runs body, which returns an HRESULT and does not call the engine; a
    // std::exception from it becomes the error object with the code. No
    // exception leaves.
    template <class Body>
    HRESULT Guard(int code, Body&& body) {
        try {
            return body();
        } catch (std::exception const& e) {
            return Fail(code, e.what());
        } catch (...) {
            return Fail(code, "unexpected error");
        }
    }
    // Like Guard, under the engine lock (left before the error object is
    // built): every call into the engine runs so.
    template <class Body>
    HRESULT Locked(int code, Body&& body) {
        EngineGuard lock;
        try {
            return body();
        } catch (std::exception const& e) {
            lock.Release();
            return Fail(code, e.what());
        } catch (...) {
            lock.Release();
            return Fail(code, "unexpected error");
        }
    }

    // A property of the engine into *out, after the out-pointer check: a number
    // or enumeration as the engine gives it.
    template <class T, class Get>
    HRESULT Read(T* out, Get&& get) {
        if (!Writable(out)) return E_POINTER;
        return Locked(code_unlisted, [&] {
            *out = static_cast<T>(get());
            return S_OK;
        });
    }
    // A truth value as 1 or 0.
    template <class Get>
    HRESULT ReadFlag(LONG* out, Get&& get) {
        return Read(out, [&] { return get() ? 1 : 0; });
    }
    // A text as a new BSTR, widened outside the lock.
    template <class Get>
    HRESULT ReadText(BSTR* out, Get&& get) {
        if (!Writable(out)) return E_POINTER;
        std::string text;
        HRESULT const hr = Locked(code_unlisted, [&] {
            text = get();
            return S_OK;
        });
        return FAILED(hr) ? hr : ReturnText(text, out);
    }
    // A setter of the engine, without a code of its own.
    template <class Set>
    HRESULT Write(Set&& set) {
        return Locked(code_unlisted, [&] {
            set();
            return S_OK;
        });
    }
};

// The members a server class implements itself: in the body of a class over
// interface I whose shared base template is Base (Dispatch, Wrapper,
// Collection, NamedCollection or Formatted), OVX_OWN_MEMBERS(I, Base)
// declares with override each member of I in the table that Base and the
// templates under it do not implement. A template marks each member it
// implements as OVX_IMPLEMENTS_<template>_<kind>_<name> and defines
// OVX_OWN_<template>(...) as OVX_OWN_BESIDES(a, b, c, ...), a to c naming it
// and the templates under it, the last one repeated where there are fewer.
#define OVX_OWN_MEMBERS(interface, base) OVX_MEMBERS_##interface(OVX_OWN_##base)
#define OVX_OWN_BESIDES(a, b, c, interface, kind, name, dispid, help, parameters)                  \
    OVX_UNLESS(OVX_MARKED(OVX_IMPLEMENTS_##a##_##kind##_##name,                                    \
                          OVX_MARKED(OVX_IMPLEMENTS_##b##_##kind##_##name,                         \
                                     OVX_MARKED(OVX_IMPLEMENTS_##c##_##kind##_##name, 0))),        \
               HRESULT OVX_METHOD_##kind(name) parameters override;)
#define OVX_OWN_Dispatch(...) OVX_OWN_BESIDES(Dispatch, Dispatch, Dispatch, __VA_ARGS__)
// OVX_MARKED(marker, otherwise): 1 when marker is a macro defined as
// OVX_IMPLEMENTED, else otherwise; OVX_UNLESS(flag, text): text when flag is 0.
#define OVX_IMPLEMENTED ~, 1
#define OVX_MARKED(marker, otherwise) OVX_SECOND(marker, otherwise, ~)
#define OVX_SECOND(...) OVX_SECOND_OF(__VA_ARGS__)
#define OVX_SECOND_OF(first, second, ...) second
#define OVX_UNLESS(flag, ...) OVX_UNLESS_FLAG(flag, __VA_ARGS__)
#define OVX_UNLESS_FLAG(flag, ...) OVX_UNLESS_##flag(__VA_ARGS__)
#define OVX_UNLESS_0(...) __VA_ARGS__
#define OVX_UNLESS_1(...)

// The wrapper pattern: a counted reference to the application and to the
// parent that handed the object out, the engine object, not owned, and the
// liveness token of what the engine object lives and dies with.
#define OVX_IMPLEMENTS_Wrapper_get_Application OVX_IMPLEMENTED
#define OVX_OWN_Wrapper(...) OVX_OWN_BESIDES(Wrapper, Wrapper, Wrapper, __VA_ARGS__)
template <class Derived, class I, class Engine>
class Wrapper : public Dispatch<Derived, I> {
public:
    void Initialize(IApplication* application, IDispatch* parent, Engine engine,
                    Interface::LivenessToken token) {
        application_ = application;
        parent_ = parent;
        engine_ = engine;
        token_ = std::move(token);
    }
    Interface::LivenessToken const& Token() const { return token_; }
    // The engine object while it exists; call under the engine lock.
    Engine& Live() {
        if (!token_.Alive())
            throw std::runtime_error(std::string(ClassName(coclass_of<I>::source)) +
                                     ": object no longer exists");
        return engine_;
    }

    // Every wrapped interface has the application.
    HRESULT get_Application(IApplication** ppApplication) override {
        if (!Writable(ppApplication)) return E_POINTER;
        return ReturnAs(application_.get(), ppApplication);
    }

protected:
    // The parent, asked for interface J.
    template <class J>
    HRESULT ReturnParent(J** out) {
        if (!Writable(out)) return E_POINTER;
        return ReturnAs(parent_.get(), out);
    }

    void FinalRelease() override {
        application_.reset();
        parent_.reset();
    }

    Ptr<IApplication> application_;
    Ptr<IDispatch> parent_;
    Engine engine_{};
    Interface::LivenessToken token_;
};

} // namespace Orvex::Spreadsheet::COM
