/*
 * Implements the sandbox registry on one text hive file. Each call loads and parses the whole file
 * into a THive, finds keys and values without regard to letter case and, for a change, formats the
 * whole hive and writes it back. OpenKey and CreateKey normalise the path, choose the view and
 * return a TSandboxKey that keeps only the sandbox, view, stored path and access. Each read
 * through that key reloads the file, so it sees values that other processes wrote. WriteString and
 * CreateKey hold TRegistryLock across load, change and write; reads take no lock.
 */
#include "SandboxRegistry.h"

#include "core/Assert.h"
#include "core/Text.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace cv {

namespace {

// View tags form the first component of each section header, as in "[64\SOFTWARE\Vekta]".
constexpr const char* View32 = "32";
constexpr const char* View64 = "64";

// Only the exact, case-sensitive value "user" makes a standard user; an unset variable or any
// other value counts as administrator.
bool IsAdministrator() {
    const char* rights = std::getenv("VORNIX_SANDBOX_RIGHTS");
    return !(rights && std::string(rights) == "user");
}

// Only these two bits count as write access, so KeyQueryValue or the view flags alone pass
// OpenKey's rights check.
bool WantsWrite(uint32_t access) {
    return (access & (winreg::KeySetValue | winreg::KeyCreateSubKey)) != 0;
}

// "\SOFTWARE\Vekta\" and "SOFTWARE\Vekta" name the same key; an empty component in between
// is no valid key name. Empty result: invalid.
bool NormalisePath(const std::string& path, std::string& out) {
    // Any number of leading separators is skipped, but only one trailing one: "\\A\B\" gives
    // "A\B", while "A\B\\" keeps an empty last part and is refused. "" and "\" leave first == last
    // and are refused as well.
    std::vector<std::string> parts = SplitAny(path, "\\");
    size_t first = 0, last = parts.size();
    while (first < last && parts[first].empty())
        ++first;
    if (last > first && parts[last - 1].empty())
        --last;
    if (first == last)
        return false;
    std::vector<std::string> kept(parts.begin() + static_cast<std::ptrdiff_t>(first),
                                  parts.begin() + static_cast<std::ptrdiff_t>(last));
    for (auto& p : kept)
        if (p.empty())
            return false;
    out = Join(kept, "\\");
    return true;
}

// Which tree a key lives in: only SOFTWARE has two views; a named view wins over the own one.
std::string ViewOf(const std::string& sandbox, const std::string& normalPath, uint32_t access) {
    // Without a backslash, find returns npos and the whole path is the head; "software\x" matches
    // SOFTWARE because the test ignores case.
    std::string head = normalPath.substr(0, normalPath.find('\\'));
    if (!SameText(head, "SOFTWARE"))
        return View64;
    // The 64-bit flag is tested first, so a caller naming both flags gets the 64-bit view.
    if (access & winreg::KeyWow64_64Key)
        return View64;
    if (access & winreg::KeyWow64_32Key)
        return View32;
    // The wow64 marker file is checked again on every call, so creating or removing it changes the
    // view of later calls.
    return FileExists(sandbox + "/wow64") ? View32 : View64;
}

// File syntax: "[view\path]" opens a key, "name=value" lines follow, ";" starts a comment.
// Characters that would break a line are written as %XX.
std::string Escape(std::string_view s, std::string_view specials) {
    return PercentEscape(s, specials);
}

// Callers unescape after splitting the line, so an escaped "=" or "]" inside a name cannot move
// the split.
std::string Unescape(std::string_view s) {
    return PercentUnescape(s);
}

// Path keeps the spelling the key was created with; Values keep insertion order. Find compares
// names without regard to case and returns a pointer that stays valid only until Values grows.
struct TKeyData {
    std::string View;
    std::string Path;
    std::vector<std::pair<std::string, std::string>> Values;

    std::pair<std::string, std::string>* Find(const std::string& name) {
        for (auto& v : Values)
            if (SameText(v.first, name))
                return &v;
        return nullptr;
    }
};

// Find scans the keys in order, comparing the view exactly and the path without regard to case;
// its pointer is invalidated by the next push_back into Keys.
struct THive {
    std::vector<TKeyData> Keys;

    TKeyData* Find(const std::string& view, const std::string& path) {
        for (auto& k : Keys)
            if (k.View == view && SameText(k.Path, path))
                return &k;
        return nullptr;
    }

    // Creates the key and every missing parent, as RegCreateKeyExW does.
    TKeyData& Ensure(const std::string& view, const std::string& path) {
        std::string prefix;
        TKeyData* last = nullptr;
        // For "A\B\C", the loop looks up "A", "A\B" and "A\B\C" in turn and appends any that is
        // missing, so a parent always comes before its children in the file.
        for (auto& part : SplitAny(path, "\\")) {
            prefix = prefix.empty() ? part : prefix + "\\" + part;
            last = Find(view, prefix);
            if (!last) {
                // push_back may reallocate Keys, so last is taken again from Keys.back() and no
                // older pointer into Keys may be used after this call.
                Keys.push_back({view, prefix, {}});
                last = &Keys.back();
            }
        }
        CV_ASSERT(last != nullptr, "empty registry key path");
        return *last;
    }
};

// Malformed lines are skipped instead of failing the load: a header without "]", without a view
// separator or with an unknown view, and a value line with no current key or no "=". A repeated
// header merges into the same key, and a repeated value name keeps the last value.
THive Parse(const std::string& text) {
    THive hive;
    TKeyData* current = nullptr;
    for (auto& raw : SplitAny(text, "\n")) {
        std::string line = raw;
        // Strips the carriage return of CRLF line endings.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            current = nullptr;
            // rfind takes the last "]", so an escaped path cannot end the header early, and text
            // after the "]" is ignored.
            auto close = line.rfind(']');
            if (close == std::string::npos)
                continue;
            std::string id = Unescape(line.substr(1, close - 1));
            auto slash = id.find('\\');
            if (slash == std::string::npos)
                continue;
            std::string view = id.substr(0, slash);
            // current is already null here, so an unknown view also drops every value line up to
            // the next valid header.
            if (view != View32 && view != View64)
                continue;
            // Headers go through Ensure, so "[64\A\B]" alone also creates key "A".
            current = &hive.Ensure(view, id.substr(slash + 1));
            continue;
        }
        auto eq = line.find('=');
        if (!current || eq == std::string::npos)
            continue;
        std::string name = Unescape(line.substr(0, eq));
        std::string value = Unescape(line.substr(eq + 1));
        if (auto* v = current->Find(name))
            v->second = value;
        else
            current->Values.emplace_back(name, value);
    }
    return hive;
}

// Keys are written in hive order, parents first, so parsing the output gives back the same keys,
// spellings and value order.
std::string Format(const THive& hive) {
    std::string out = "; Sandbox registry: HKEY_LOCAL_MACHINE, 32-bit and 64-bit view.\n";
    for (auto& k : hive.Keys) {
        out += "\n[" + Escape(k.View + "\\" + k.Path, "]") + "]\n";
        for (auto& [name, value] : k.Values)
            out += Escape(name, "=[;") + "=" + Escape(value, "") + "\n";
    }
    return out;
}

std::string Folder(const std::string& sandbox) {
    return sandbox + "/registry";
}

// A missing file reads as an empty hive, so lookups find nothing and the first write creates the
// file.
THive Load(const std::string& sandbox) {
    auto text = ReadFileBytes(TSandboxRegistry::FilePath(sandbox));
    return text ? Parse(*text) : THive{};
}

// Exclusive for one read-modify-write, across threads and processes alike: flock belongs to
// the open file description, so two opens in one process exclude each other too.
class TRegistryLock {
public:
    explicit TRegistryLock(const std::string& sandbox) {
        // The folder is created first, so opening the lock file with O_CREAT also works in a new
        // sandbox.
        ForceDirectories(Folder(sandbox));
        FFd = open((Folder(sandbox) + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // flock is retried when a signal interrupts it; a failed open leaves FFd negative, and
        // callers then give up through Held().
        if (FFd >= 0)
            while (flock(FFd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    // Closing the descriptor releases the flock.
    ~TRegistryLock() {
        if (FFd >= 0)
            close(FFd);
    }
    TRegistryLock(const TRegistryLock&) = delete;
    TRegistryLock& operator=(const TRegistryLock&) = delete;
    bool Held() const { return FFd >= 0; }

private:
    int FFd = -1;
};

// Holds no hive data; the access mask is checked on each call, not when the key is opened.
class TSandboxKey : public IRegistryKey {
public:
    TSandboxKey(std::string sandbox, std::string view, std::string path, uint32_t access)
        : FSandbox(std::move(sandbox)), FView(std::move(view)), FPath(std::move(path)),
          FAccess(access) {}

    std::optional<std::string> ReadString(const std::string& valueName) override {
        if (!(FAccess & winreg::KeyQueryValue))
            return std::nullopt;
        THive hive = Load(FSandbox);
        TKeyData* key = hive.Find(FView, FPath);
        if (!key)
            return std::nullopt;
        auto* v = key->Find(valueName);
        if (!v)
            return std::nullopt;
        return v->second;
    }

    bool WriteString(const std::string& valueName, const std::string& value) override {
        if (!(FAccess & winreg::KeySetValue))
            return false;
        TRegistryLock lock(FSandbox);
        if (!lock.Held())
            return false;
        // The reload happens under the lock, so values that other processes wrote since this key
        // was opened are kept in the rewrite.
        THive hive = Load(FSandbox);
        // The key was there when it was opened and nothing deletes keys.
        TKeyData& key = hive.Ensure(FView, FPath);
        if (auto* v = key.Find(valueName)) {
            // A value written as it already is leaves the file alone: every rewrite is flushed
            // to the disk, and the window's first show writes its settings back unchanged.
            if (v->second == value)
                return true;
            v->second = value;
        } else {
            key.Values.emplace_back(valueName, value);
        }
        try {
            WriteFileAtomic(TSandboxRegistry::FilePath(FSandbox), Format(hive));
        } catch (const Exception&) {
            return false; // a failed registry call reports, it does not raise
        }
        return true;
    }

    bool ValueExists(const std::string& valueName) override {
        if (!(FAccess & winreg::KeyQueryValue))
            return false;
        THive hive = Load(FSandbox);
        TKeyData* key = hive.Find(FView, FPath);
        return key && key->Find(valueName);
    }

private:
    std::string FSandbox;
    std::string FView;
    std::string FPath;
    uint32_t FAccess;
};

} // namespace

TSandboxRegistry::TSandboxRegistry(std::string sandbox) : FSandbox(std::move(sandbox)) {}

std::string TSandboxRegistry::FilePath(const std::string& sandbox) {
    return Folder(sandbox) + "/HKLM";
}

// Returns an empty pointer for an invalid path, for write access asked by a standard user, or for
// a key missing from the chosen view. For example, "SOFTWARE\X" present only in view 64 is not
// found when wow64 exists and no view flag is given. No lock is taken.
std::unique_ptr<IRegistryKey> TSandboxRegistry::OpenKey(const std::string& path, uint32_t access) {
    std::string p;
    if (!NormalisePath(path, p))
        return {};
    if (WantsWrite(access) && !IsAdministrator())
        return {};
    std::string view = ViewOf(FSandbox, p, access);
    THive hive = Load(FSandbox);
    TKeyData* key = hive.Find(view, p);
    if (!key)
        return {};
    // The handle gets the stored spelling key->Path, not the caller's spelling.
    return std::make_unique<TSandboxKey>(FSandbox, view, key->Path, access);
}

std::unique_ptr<IRegistryKey> TSandboxRegistry::CreateKey(const std::string& path,
                                                          uint32_t access) {
    std::string p;
    // Unlike OpenKey, creation needs administrator rights whatever access is asked for.
    if (!NormalisePath(path, p) || !IsAdministrator())
        return {};
    std::string view = ViewOf(FSandbox, p, access);
    TRegistryLock lock(FSandbox);
    if (!lock.Held())
        return {};
    THive hive = Load(FSandbox);
    // An existing key is returned without rewriting the file.
    if (TKeyData* existing = hive.Find(view, p))
        return std::make_unique<TSandboxKey>(FSandbox, view, existing->Path, access);
    // The new key and any missing parents are stored with the caller's spelling of their path
    // components.
    std::string stored = hive.Ensure(view, p).Path;
    try {
        WriteFileAtomic(FilePath(FSandbox), Format(hive));
    } catch (const Exception&) {
        return {};
    }
    return std::make_unique<TSandboxKey>(FSandbox, view, stored, access);
}

// No rights check is made; access only chooses the view.
bool TSandboxRegistry::KeyExists(const std::string& path, uint32_t access) {
    std::string p;
    if (!NormalisePath(path, p))
        return false;
    THive hive = Load(FSandbox);
    return hive.Find(ViewOf(FSandbox, p, access), p) != nullptr;
}

} // namespace cv
