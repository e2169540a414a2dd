/*
 * Lets a client walk a collection through IEnumVARIANT, handing each item out as a VT_DISPATCH
 * variant. Next, Skip and Clone share position_, the zero-based index of the next item. Next and
 * Skip ask the collection for its count anew on each call, so the end follows items added or
 * removed meanwhile.
 */
#include <orvex/com_server/classes.hpp>

namespace Orvex::Spreadsheet::COM {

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
        IDispatch* item = nullptr;
        try {
            result = collection_->ItemAt(position_, &item);
        } catch (std::exception const& e) {
            result = ReportError(code_unlisted, e.what(), C::clsid(), C::source);
        }
        // position_ has not moved past the failed item, so a later call tries it again; the items
        // before it stay in the array and are counted in fetched.
        if (FAILED(result)) break;
        items[k].vt = VT_DISPATCH;
        items[k].pdispVal = item;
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
    // The first test keeps the unsigned subtraction from wrapping when the collection has shrunk
    // below position_. With 5 items and position_ 3, Skip(2) gives S_OK and Skip(3) S_FALSE, both
    // ending at 5.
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
template class Enumeration<Sheets>;
template class Enumeration<Names>;
template class Enumeration<Styles>;
template class Enumeration<Borders>;

} // namespace Orvex::Spreadsheet::COM
