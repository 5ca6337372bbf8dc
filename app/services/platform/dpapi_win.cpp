/*
 * Binds the system's data protection functions from crypt32.dll at run time and wraps them as
 * plain byte-string calls for the protector. Each call copies its input into a DATA_BLOB and lets
 * Windows seal or open it with no user prompt. It then copies the result out and frees the
 * system's buffer. Any failure answers none, including a library or function that could not be
 * bound.
 */
#include "services/platform/dpapi_calls.h"

#include <windows.h>

#include <dpapi.h>

namespace veyra::win32 {

namespace {

using CryptFn = BOOL(WINAPI *)(DATA_BLOB *, LPCWSTR, DATA_BLOB *, PVOID, PVOID, DWORD, DATA_BLOB *);
using CryptUnprotectFn
    = BOOL(WINAPI *)(DATA_BLOB *, LPWSTR *, DATA_BLOB *, PVOID, PVOID, DWORD, DATA_BLOB *);

struct Crypt32
{
    CryptFn protect = nullptr;
    CryptUnprotectFn unprotect = nullptr;
};

// Bound once, at first use; a failed binding makes every call fail.
const Crypt32 &crypt32()
{
    // A function-local static: C++ runs this initialiser once, even when threads race on first
    // use.
    static const Crypt32 functions = [] {
        Crypt32 f;
        if (HMODULE module = ::LoadLibraryW(L"crypt32.dll")) {
            f.protect = reinterpret_cast<CryptFn>(
                reinterpret_cast<void *>(::GetProcAddress(module, "CryptProtectData")));
            f.unprotect = reinterpret_cast<CryptUnprotectFn>(
                reinterpret_cast<void *>(::GetProcAddress(module, "CryptUnprotectData")));
        }
        return f;
    }();
    return functions;
}

std::optional<std::string> takeBlob(DATA_BLOB &blob)
{
    // The output buffer belongs to Windows and must go back through LocalFree, so the bytes are
    // copied out first.
    std::string result(reinterpret_cast<const char *>(blob.pbData), blob.cbData);
    ::LocalFree(blob.pbData);
    return result;
}

std::optional<std::string> dpapiProtect(const std::string &plain)
{
    if (!crypt32().protect)
        return std::nullopt;
    DATA_BLOB in { static_cast<DWORD>(plain.size()),
        reinterpret_cast<BYTE *>(const_cast<char *>(plain.data())) };
    DATA_BLOB out {};
    // No extra entropy is passed, so opening needs none either; L"veyra" is only the description
    // stored with the blob.
    if (!crypt32().protect(
            &in, L"veyra", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    return takeBlob(out);
}

std::optional<std::string> dpapiUnprotect(const std::string &blob)
{
    if (!crypt32().unprotect)
        return std::nullopt;
    DATA_BLOB in { static_cast<DWORD>(blob.size()),
        reinterpret_cast<BYTE *>(const_cast<char *>(blob.data())) };
    DATA_BLOB out {};
    if (!crypt32().unprotect(
            &in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    return takeBlob(out);
}

} // namespace

DpapiCalls systemDpapiCalls()
{
    return DpapiCalls { &dpapiProtect, &dpapiUnprotect };
}

} // namespace veyra::win32
