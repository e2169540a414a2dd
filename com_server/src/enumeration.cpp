#include <orvex/com_server/classes.hpp>

namespace Orvex::Spreadsheet::COM {

namespace {

// What each collection's enumerator hands out.
template <class C>
struct Items;
template <>
struct Items<Workbooks> {
    typedef COM::Workbook Wrapper;
};
template <>
struct Items<Worksheets> {
    typedef COM::Worksheet Wrapper;
};

} // namespace

template <class C>
HRESULT Enumeration<C>::Count(std::uint32_t& count) {
    LONG n = 0;
    if (FAILED(collection_->get_Count(&n)) || n < 0) return E_FAIL;
    count = static_cast<std::uint32_t>(n);
    return S_OK;
}

template <class C>
HRESULT Enumeration<C>::Next(std::uint32_t count, VARIANT* items, std::uint32_t* fetched) {
    if (count > 0 && !IsWritable(items, sizeof(VARIANT))) return E_POINTER;
    std::uint32_t available = 0;
    if (FAILED(Count(available))) return E_FAIL;
    std::uint32_t k = 0;
    HRESULT result = S_OK;
    for (; k < count && position_ < available; ++k) {
        VariantInit(&items[k]);
        items[k].vt = VT_DISPATCH;
        Ptr<typename Items<C>::Wrapper> item;
        if (FAILED(Items<C>::Wrapper::Create(item))) break;
        try {
            item->Initialize(application_.get(), collection_.get(),
                             collection_->GetItem(position_));
        } catch (std::exception const& e) {
            result = ReportError(code_unlisted, e.what(), C::clsid(), C::source);
            break;
        }
        if (FAILED(
                item->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&items[k].pdispVal))))
            break;
        ++position_;
    }
    if (fetched) *fetched = k;
    if (FAILED(result)) return result;
    return k == count ? S_OK : S_FALSE;
}

template <class C>
HRESULT Enumeration<C>::Skip(std::uint32_t count) {
    std::uint32_t available = 0;
    if (FAILED(Count(available))) return E_FAIL;
    if (position_ <= available && available - position_ >= count) {
        position_ += count;
        return S_OK;
    }
    position_ = available;
    return S_FALSE;
}

template <class C>
HRESULT Enumeration<C>::Clone(IEnumVARIANT** copy) {
    if (!Writable(copy)) return E_POINTER;
    Ptr<Enumeration> created;
    HRESULT const hr = Enumeration::Create(created);
    if (FAILED(hr)) return hr;
    created->Initialize(application_.get(), collection_.get(), position_);
    *copy = created.detach();
    return S_OK;
}

template class Enumeration<Workbooks>;
template class Enumeration<Worksheets>;

} // namespace Orvex::Spreadsheet::COM
