// The file helpers on Windows: UTF-8 is converted to UTF-16 at the boundary, so any
// Unicode path reaches the file system as the user named it.
#include "core/lc_file.h"
#include "core/cores.h"
#include "core/win/u8w.h"

#include <windows.h>
#include <io.h>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

// UTF-16 copy of `s` in a heap block sized by a first conversion call; null when the
// block cannot be had or the text cannot be converted.
static wchar_t *widen(const char *s) {
    // Malformed UTF-8 (a sheet's name in another code page) is refused rather than turned
    // into U+FFFD, which would name another file.
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s, -1, nullptr, 0);
    if (n <= 0) return nullptr;
    wchar_t *w = (wchar_t *)malloc((size_t)n * sizeof(wchar_t));
    if (w && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s, -1, w, n) <= 0) {
        free(w);
        w = nullptr;
    }
    return w;
}

// A stream for writing over the file handle `h`, which it then owns; null (with `h`
// closed) when the runtime cannot take it.
static FILE *wrap_out(HANDLE h) {
    int fd = _open_osfhandle((intptr_t)h, _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    FILE *fp = _fdopen(fd, "wb");
    if (!fp) _close(fd);
    return fp;
}

// A file that is not there yet is made without the truncation that "wb" asks for: Wine
// carries out CREATE_ALWAYS as an open and a truncation to zero bytes, and ext4 takes a
// file truncated to zero for one being replaced, so at its close it writes the file's
// data out in the closing thread (its auto_da_alloc): about a sixth of the time of the
// sample disc's extraction under Wine. An existing file, or any failure, goes the
// runtime's way, as before.
static FILE *open_new(const wchar_t *wp) {
    HANDLE h = CreateFileW(wp, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return _wfopen(wp, L"wb");
    return wrap_out(h);
}

FILE *lc_fopen(const char *path, const char *mode) {
    wchar_t *wp = lc_long_form(widen(path));
    wchar_t *wm = widen(mode);
    FILE *fp = nullptr;
    if (wp && wm) fp = strcmp(mode, "wb") == 0 ? open_new(wp) : _wfopen(wp, wm);
    free(wp);
    free(wm);
    return fp;
}

// A file whose data is kept elsewhere (a cloud folder's online-only files, a file moved to
// offline storage): opening or reading it would make Windows fetch it, which costs the
// player a download and can take any time. Older headers lack the names.
#ifndef FILE_ATTRIBUTE_RECALL_ON_OPEN
#define FILE_ATTRIBUTE_RECALL_ON_OPEN 0x00040000
#endif
#ifndef FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS
#define FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS 0x00400000
#endif
static const DWORD NOT_ON_DISK =
    FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_RECALL_ON_OPEN | FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS;

#ifndef FILE_FLAG_OPEN_NO_RECALL
#define FILE_FLAG_OPEN_NO_RECALL 0x00100000
#endif

FILE *lc_fopen_local(const char *path) {
    wchar_t *wp = lc_long_form(widen(path));
    if (!wp) return nullptr;
    // The attributes first: opening a file kept elsewhere may already fetch it.
    WIN32_FILE_ATTRIBUTE_DATA ad;
    bool plain =
        GetFileAttributesExW(wp, GetFileExInfoStandard, &ad) &&
        !(ad.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | NOT_ON_DISK));
    HANDLE h = plain ? CreateFileW(wp, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_NO_RECALL, nullptr)
                     : INVALID_HANDLE_VALUE;
    free(wp);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    // A device or a pipe answers to a file's name too (COM1, \\.\pipe\...).
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return nullptr;
    }
    int fd = _open_osfhandle((intptr_t)h, _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    FILE *fp = _fdopen(fd, "rb");
    if (!fp) _close(fd);
    return fp;
}

static int fid_of_handle(HANDLE h, lc_fid *id) {
    BY_HANDLE_FILE_INFORMATION fi;
    if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &fi)) return -1;
    uint64_t file = (uint64_t)fi.nFileIndexHigh << 32 | fi.nFileIndexLow;
    if (file == 0 || file == UINT64_MAX) return -1;
    id->vol = fi.dwVolumeSerialNumber;
    id->file = file;
    return 0;
}

int lc_fid_of(FILE *fp, lc_fid *id) {
    int fd = _fileno(fp);
    return fid_of_handle(fd >= 0 ? (HANDLE)_get_osfhandle(fd) : INVALID_HANDLE_VALUE, id);
}

FILE *lc_fopen_keep(const char *path) {
    wchar_t *wp = lc_long_form(widen(path));
    if (!wp) return nullptr;
    // Shared as the runtime's "wb" shares; OPEN_ALWAYS neither truncates an existing file
    // nor, for a new one, asks Wine for the truncation that open_new avoids.
    HANDLE h = CreateFileW(wp, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    free(wp);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return wrap_out(h);
}

int lc_empty(FILE *fp) {
    int fd = _fileno(fp);
    HANDLE h = fd >= 0 ? (HANDLE)_get_osfhandle(fd) : INVALID_HANDLE_VALUE;
    if (h == INVALID_HANDLE_VALUE) return -1;
    // The stream has not moved from the start; a pipe or a device has nothing to empty.
    if (GetFileType(h) != FILE_TYPE_DISK) return 0;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) return -1;
    return size.QuadPart == 0 || SetEndOfFile(h) ? 0 : -1;
}

int lc_seek(FILE *fp, int64_t off) {
    return _fseeki64(fp, off, SEEK_SET);
}

int64_t lc_tell(FILE *fp) {
    return _ftelli64(fp);
}

int64_t lc_fsize(FILE *fp) {
    return _filelengthi64(_fileno(fp));
}

int64_t lc_path_size(const char *path) {
    wchar_t *wp = lc_long_form(widen(path));
    if (!wp) return -1;
    WIN32_FILE_ATTRIBUTE_DATA a;
    int64_t n = -1;
    if (GetFileAttributesExW(wp, GetFileExInfoStandard, &a) &&
        !(a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        n = (int64_t)((uint64_t)a.nFileSizeHigh << 32 | a.nFileSizeLow);
    free(wp);
    return n;
}

// Deletes what lies in the folder `w` (a full path) and the folder itself.
static int rmtree_w(const std::wstring &w) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((w + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring n = fd.cFileName;
            if (n == L"." || n == L"..") continue;
            std::wstring p = w + L"\\" + n;
            if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                rmtree_w(p);
            } else {
                SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(p.c_str());
            }
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    return RemoveDirectoryW(w.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND ||
                   GetLastError() == ERROR_PATH_NOT_FOUND
               ? 0
               : -1;
}

int lc_rmtree(const char *dir) {
    // The \\?\ form takes any length, so the whole tree goes however deep it is.
    wchar_t *wp = widen(dir);
    if (!wp) return -1;
    std::wstring w = wp;
    free(wp);
    for (wchar_t &c : w)
        if (c == L'/') c = L'\\';
    while (w.size() > 3 && w.back() == L'\\') w.pop_back();
    DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0) return -1;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
    full.resize(n);
    if (full.compare(0, 4, L"\\\\?\\") != 0) full = L"\\\\?\\" + full;
    if (GetFileAttributesW(full.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
    return rmtree_w(full);
}

// Seconds since 1970 of a file time (100 ns units since 1601).
static int64_t unix_time(FILETIME f) {
    uint64_t ft = (uint64_t)f.dwHighDateTime << 32 | f.dwLowDateTime;
    return (int64_t)(ft / 10000000u) - INT64_C(11644473600);
}

int64_t lc_path_mtime(const char *path) {
    wchar_t *wp = lc_long_form(widen(path));
    if (!wp) return -1;
    WIN32_FILE_ATTRIBUTE_DATA a;
    int64_t t = -1;
    if (GetFileAttributesExW(wp, GetFileExInfoStandard, &a)) t = unix_time(a.ftLastWriteTime);
    free(wp);
    return t;
}

int lc_is_dir(const char *path) {
    wchar_t *wp = lc_long_form(widen(path));
    if (!wp) return 0;
    DWORD a = GetFileAttributesW(wp);
    free(wp);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int64_t lc_free_bytes(const char *path) {
    wchar_t *wp = lc_long_form(widen(path));
    if (!wp) return -1;
    // The nearest folder that exists answers for a destination not made yet.
    int64_t r = -1;
    for (;;) {
        ULARGE_INTEGER avail;
        if (GetDiskFreeSpaceExW(wp, &avail, nullptr, nullptr)) {
            r = (int64_t)avail.QuadPart;
            break;
        }
        wchar_t *cut = wcsrchr(wp, L'\\');
        wchar_t *cut2 = wcsrchr(wp, L'/');
        if (cut2 > cut) cut = cut2;
        if (!cut || cut == wp) break;
        *cut = 0;
    }
    free(wp);
    return r;
}

int lc_remove(const char *path) {
    wchar_t *wp = lc_long_form(widen(path));
    if (!wp) return -1;
    int r = DeleteFileW(wp) || GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : -1;
    free(wp);
    return r;
}

int lc_mkdir1(const char *path) {
    wchar_t *wp = lc_long_form(widen(path));
    if (!wp) return -1;
    int r = CreateDirectoryW(wp, nullptr) ? 0 : -1;
    free(wp);
    return r;
}

int64_t lc_pread(FILE *fp, int64_t off, void *buf, size_t n) {
    int fd = _fileno(fp);
    HANDLE h = fd >= 0 ? (HANDLE)_get_osfhandle(fd) : INVALID_HANDLE_VALUE;
    if (h == INVALID_HANDLE_VALUE) return LC_PREAD_NO_FILE;
    if (off < 0) return LC_PREAD_ERROR;
    // The position is set first and the read takes none: a read given its position in an
    // OVERLAPPED costs Wine a round trip to its server each time (to queue a completion
    // that no port waits for), about as long as the read itself.
    LARGE_INTEGER at;
    at.QuadPart = off;
    if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) return LC_PREAD_ERROR;
    size_t got = 0;
    while (got < n) {
        size_t left = n - got;
        DWORD want = left < ((size_t)1 << 30) ? (DWORD)left : (DWORD)1 << 30, r = 0;
        if (!ReadFile(h, (char *)buf + got, want, &r, nullptr)) return LC_PREAD_ERROR;
        if (r == 0) break;
        got += r;
    }
    return (int64_t)got;
}

int lc_pwrite(FILE *fp, int64_t off, const void *buf, size_t n) {
    int fd = _fileno(fp);
    HANDLE h = fd >= 0 ? (HANDLE)_get_osfhandle(fd) : INVALID_HANDLE_VALUE;
    if (h == INVALID_HANDLE_VALUE || off < 0) return -1;
    LARGE_INTEGER at;
    at.QuadPart = off;
    if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) return -1;
    size_t put = 0;
    while (put < n) {
        size_t left = n - put;
        DWORD want = left < ((size_t)1 << 30) ? (DWORD)left : (DWORD)1 << 30, w = 0;
        if (!WriteFile(h, (const char *)buf + put, want, &w, nullptr) || w == 0) return -1;
        put += w;
    }
    return 0;
}

int lc_gather(FILE *fp, lc_piece *pieces, int n) {
    int fd = _fileno(fp);
    HANDLE h = fd >= 0 ? (HANDLE)_get_osfhandle(fd) : INVALID_HANDLE_VALUE;
    if (h == INVALID_HANDLE_VALUE) return -1;
    // WriteFileGather takes only whole pages of an unbuffered file: the pieces are moved
    // together instead, each at most once, and go out in one call.
    unsigned char *base = nullptr;
    size_t len = 0;
    for (int i = 0; i < n; i++) {
        if (pieces[i].n == 0) continue;
        if (!base) base = pieces[i].p;
        if (pieces[i].p != base + len) memmove(base + len, pieces[i].p, pieces[i].n);
        len += pieces[i].n;
    }
    while (len > 0) {
        DWORD want = len < ((size_t)1 << 30) ? (DWORD)len : (DWORD)1 << 30, w = 0;
        if (!WriteFile(h, base, want, &w, nullptr) || w == 0) return -1;
        base += w;
        len -= w;
    }
    return 0;
}

int lc_dir_list(const char *dir, int max, int (*each)(void *, const lc_dirent *), void *ctx) {
    wchar_t *wd = widen(dir);
    if (!wd) return -1;
    if (max <= 0) {
        free(wd);
        return lc_is_dir(dir) ? 0 : -1;
    }
    std::wstring pat = wd;
    free(wd);
    while (!pat.empty() && (pat.back() == L'\\' || pat.back() == L'/')) pat.pop_back();
    pat += L"\\*";
    wchar_t *wp = lc_long_form(_wcsdup(pat.c_str()));
    if (!wp) return -1;
    // The basic information (no short 8.3 names) in large batches: what a folder of tens of
    // thousands of downloads costs is the round trips.
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileExW(wp, FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                                FIND_FIRST_EX_LARGE_FETCH);
    free(wp);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : -1;
    int n = 0;
    char name[MAX_PATH * 3 + 1];
    do {
        const wchar_t *w = fd.cFileName;
        if (w[0] == L'.' && (!w[1] || (w[1] == L'.' && !w[2]))) continue;
        n++;
        DWORD at = fd.dwFileAttributes;
        if (at & (FILE_ATTRIBUTE_DEVICE | NOT_ON_DISK)) continue;
        // A name UTF-8 cannot hold would be passed on as another name.
        if (u8_strict(w, name, sizeof name) != U8_OK) continue;
        bool folder = (at & FILE_ATTRIBUTE_DIRECTORY) != 0;
        lc_dirent e{name, (uint8_t)folder,
                    (uint8_t)((at & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0),
                    folder ? 0 : (int64_t)((uint64_t)fd.nFileSizeHigh << 32 | fd.nFileSizeLow),
                    unix_time(fd.ftLastWriteTime)};
        if (each(ctx, &e)) break;
    } while (n < max && FindNextFileW(h, &fd));
    FindClose(h);
    return n;
}

int lc_path_fid(const char *path, lc_fid *id) {
    wchar_t *wp = lc_long_form(widen(path));
    if (!wp) return -1;
    // No access asked: the identity needs none, and a folder opens only with the backup flag.
    HANDLE h = CreateFileW(wp, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    free(wp);
    if (h == INVALID_HANDLE_VALUE) return -1;
    int r = fid_of_handle(h, id);
    CloseHandle(h);
    return r;
}

int lc_cores() {
    DWORD_PTR proc = 0, sys = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &proc, &sys) || proc == 0) return 1;
    int n = 0;
    for (; proc; proc &= proc - 1) n++;
    return n;
}

void lc_thread_below() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

uint64_t lc_sys_mem_avail() {
    MEMORYSTATUSEX s;
    s.dwLength = sizeof s;
    if (!GlobalMemoryStatusEx(&s)) return UINT64_MAX;
    return s.ullAvailPhys < s.ullAvailVirtual ? s.ullAvailPhys : s.ullAvailVirtual;
}
