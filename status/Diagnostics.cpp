#include "Diagnostics.h"

#include "config/CvRegistry.h"
#include "config/ProductComponents.h"
#include "config/SysConfigParEditor.h"
#include "config/ToolLinks.h"
#include "core/MainThread.h"
#include "platform/Sha256.h"
#include "service/CvProcessList.h"
#include "service/ServiceStatus.h"
#include "web/CryptUtils.h"
#include "web/WebServerSettings.h"

#include <algorithm>
#include <set>

namespace cv {

namespace {

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}

// A member the program makes itself.
TBundleMember Made(std::string name, std::string bytes) {
    TBundleMember m;
    m.Name = std::move(name);
    m.Bytes = std::move(bytes);
    m.ReadTime = LocalTimeNowText();
    return m;
}

std::string SizeText(uint64_t bytes) {
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string MegabytesText(uint64_t bytes) {
    return std::to_string(bytes / (1024 * 1024)) + " MB";
}

} // namespace

// ---------------------------------------------------------------- files and registry

std::vector<TBundleFile> BundleFiles(IRegistry& registry, ISystemInfo& system,
                                     const std::vector<std::string>& settingsNames) {
    std::vector<TBundleFile> files;
    const std::string appData = system.RoamingAppData();
    for (const auto& name : settingsNames) {
        // The file TAplSettings keeps; named here, not opened through it, which would move an
        // older file into its place.
        const std::string file = name + "_Settings.xml";
        files.push_back({"settings/" + file, appData, "Vekta\\" + file,
                         "the roaming application data folder is not known", true});
    }
    const TInstallFolders folders = ResolveFolders(registry);
    const std::string noInstall = "the install folder is not registered (\"VORNIX\" \"Path\")";
    auto inInstall = [&](const char* relative) {
        files.push_back({"files/" + BaseName(relative), folders.CvFolder, relative, noInstall});
    };
    inInstall(SysConfigParRelativePath);
    // product.xml where the task list is read from, below the services folder.
    const std::string services = folders.SysServicesFolder;
    std::string productXml = ProductXmlPath(services).substr(services.size());
    while (!productXml.empty() && (productXml[0] == '\\' || productXml[0] == '/'))
        productXml.erase(0, 1);
    files.push_back({"files/" + BaseName(productXml), services, productXml,
                     "the services folder is not registered (\"Corvane Pro\\Services\" \"Path\")"});
    inInstall(KernelSetupRelativePath);
    inInstall(StopSequenceRelativePath);
    return files;
}

TCollected CollectFiles(const std::vector<TBundleFile>& files, const TReadTail& read,
                        uint64_t maxBytes) {
    TCollected c;
    for (const auto& f : files) {
        if (f.Root.empty()) {
            c.Missing.push_back({f.Member, f.NoRoot});
            continue;
        }
        TFileTail tail;
        try {
            tail = read(f.Root, f.Relative, maxBytes);
        } catch (const std::exception& e) {
            c.Missing.push_back({f.Member, e.what()});
            continue;
        }
        if (!tail.Read) {
            std::string reason = tail.Reason;
            if (tail.Missing && f.Settings)
                reason = "not written yet: " + reason +
                         " (the window writes the per-user settings files; it has not run for "
                         "this user, or not closed, since)";
            else if (tail.Skipped)
                reason = "skipped: " + reason;
            c.Missing.push_back({f.Member, reason});
            continue;
        }
        TBundleMember m;
        m.Name = f.Member;
        m.Bytes = std::move(tail.Bytes);
        m.Source = tail.Path;
        m.SourceSize = tail.Size;
        m.Cut = tail.Cut;
        m.Verbatim = true;
        m.ReadTime = LocalTimeNowText();
        c.Members.push_back(std::move(m));
    }
    return c;
}

std::string RegistryText(IRegistry& registry) {
    static const char* webUIValues[] = {
        "Port",        "Encrypted",     "CertificateName", "CertificateSerial",
        "ForwardHTTP", "WebOriginsURL", "WebOriginsWs",    "LocalhostUseOnly"};
    struct {
        const char* Product;
        std::vector<const char*> Values;
    } keys[] = {
        {"VORNIX", {"Path"}},
        {"Corvane Pro\\Warden", {"Path"}},
        {"Corvane Pro\\Services", {"Path"}},
        {WebUIProduct, std::vector<const char*>(std::begin(webUIValues), std::end(webUIValues))},
    };
    std::string out = "Product values in HKEY_LOCAL_MACHINE, in the 32-bit registry view "
                      "(searched first) and in the 64-bit view.\n";
    for (const auto& k : keys) {
        for (const auto& [view, label] :
             {std::pair<uint32_t, const char*>{winreg::KeyWow64_32Key, "32-bit view"},
              {winreg::KeyWow64_64Key, "64-bit view"}}) {
            const std::string path = std::string(ProductsKey) + k.Product;
            out += "\n[" + path + "] " + label + "\n";
            auto key = registry.OpenKey(path, winreg::KeyQueryValue | view);
            if (!key) {
                out += "  (no key)\n";
                continue;
            }
            for (const char* name : k.Values) {
                const auto value = key->ReadString(name);
                out += std::string("  ") + name + " = " +
                       (value ? "\"" + *value + "\"" : std::string("(not set)")) + "\n";
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------- processes

TCollected CollectProcesses(std::shared_ptr<IProcessTable> table,
                            const std::string& installFolder) {
    TCollected c;
    // The list takes a failed snapshot for no processes; the bundle says it was not read.
    auto watch = std::make_shared<TSnapshotWatch>(std::move(table));
    TCvProcessList list(watch, installFolder);
    try {
        list.SetActive(fullActive); // the records with their details
    } catch (const std::exception& e) {
        c.Missing.push_back({"processes.txt", e.what()});
        return c;
    }
    if (watch->Failed()) {
        c.Missing.push_back({"processes.txt", watch->FailureText()});
        return c;
    }
    const TProcesses& p = list.Processes();
    std::string out = "Kernel processes: " + std::to_string(p.KernelProcesses) +
                      "\nClient processes: " + std::to_string(p.ScadaProcesses) +
                      "\n\nName\tProcess id\tAccount\tStarted\tVersion\tThreads\n";
    for (const auto& r : p.Records())
        out += r.Name + '\t' + std::to_string(r.ProcessID) + '\t' +
               (r.Domain.empty() ? r.UserName : r.Domain + "\\" + r.UserName) + '\t' +
               DefaultStartedText(r.StartDateTime) + '\t' + r.Version + '\t' +
               std::to_string(r.ThreadCount) + "\n";
    c.Members.push_back(Made("processes.txt", out));
    return c;
}

// ---------------------------------------------------------------- certificates

namespace {

std::string UsageText(ICertificate& cert, ICertificateStore& store) {
    std::vector<std::string> oids;
    if (!cert.EnhancedKeyUsage(oids))
        return "cannot be read";
    if (oids.empty())
        return store.LastError() == CRYPT_E_NOT_FOUND_CODE ? "any (no usage list)" : "none";
    std::string out;
    for (const auto& oid : oids) {
        if (!out.empty())
            out += ", ";
        out += oid;
        if (oid == szOID_PKIX_KP_SERVER_AUTH)
            out += " (server authentication)";
        else if (oid == "1.3.6.1.5.5.7.3.2")
            out += " (client authentication)";
    }
    return out;
}

} // namespace

TCollected CollectCertificates(ICertificateStore& store, ISystemInfo& system) {
    TCollected c;
    TCryptUtils crypt(store, system);
    std::string out;
    std::set<std::string> names;
    for (const char* storeName : {"My", "Root"}) {
        auto handle = crypt.OpenCertificateStore(storeName);
        if (!handle) {
            out += std::string("Store ") + storeName + ": cannot be opened\n\n";
            c.Missing.push_back(
                {std::string("certificates/") + storeName, "the store cannot be opened"});
            continue;
        }
        std::string list;
        int count = 0;
        handle->Enumerate([&](ICertificate& cert) {
            ++count;
            const std::string serial = crypt.GetSerialNumber(&cert);
            // Only the certificate itself: its encoding holds the public key, never a private
            // one. Two of one serial in a store get names of their own.
            const std::string base = std::string("certificates/") + storeName + "/" +
                                     (serial.empty() ? std::string("certificate") : serial);
            std::string unique = base + ".cer";
            for (int n = 2; names.count(unique); ++n)
                unique = base + "-" + std::to_string(n) + ".cer";
            names.insert(unique);
            TBundleMember member = Made(unique, {});
            const std::vector<uint8_t> der = cert.Encoded();
            member.Bytes.assign(der.begin(), der.end());
            member.Whole = true;
            TSystemTime from, to;
            const bool hasFrom = cert.NotBefore(from), hasTo = cert.NotAfter(to);
            TKeyProvInfo keyInfo;
            list += "Certificate " + std::to_string(count) + "\n" +
                    "  Subject: " + crypt.GetSubjectName(&cert) + "\n" +
                    "  Issuer: " + crypt.GetIssuerName(&cert) + "\n" + "  Serial: " + serial +
                    "\n" + "  Valid from: " + (hasFrom ? UtcTimeText(from) : "?") + "\n" +
                    "  Valid to: " + (hasTo ? UtcTimeText(to) : "?") + "\n" +
                    "  Usages: " + UsageText(cert, store) + "\n" +
                    "  Private key linked: " + (cert.GetKeyProvInfo(keyInfo) ? "yes" : "no") +
                    "\n" + "  Product default certificate: " +
                    (crypt.HasProductKeyContainer(&cert) ? "yes" : "no") + "\n" +
                    "  File: " + unique + "\n";
            c.Members.push_back(std::move(member));
            return true;
        });
        out += std::string("Store ") + storeName + ": " + std::to_string(count) +
               " certificate(s)\n" + list + "\n";
    }
    c.Members.insert(c.Members.begin(), Made("certificates.txt", out));
    return c;
}

// ---------------------------------------------------------------- texts

std::string ServiceText(const TServiceReport& s) {
    std::string out = std::string("Service: ") + TCvService::ServiceName + "\n";
    out += std::string("Installed: ") + (s.Installed ? "yes" : "no") + "\n";
    if (s.Read) {
        out += "State: " + TCvService::StatusText(int32_t(s.State)) + " (" +
               std::to_string(s.State) + ")\n";
        out += "Start type: " + TCvService::StartTypeText(s.StartType) + " (" +
               std::to_string(s.StartType) + ")\n";
        out += "Process id: " + std::to_string(s.ProcessId) + "\n";
    }
    if (!s.Error.empty())
        out += "Error: " + s.Error + "\n";
    return out;
}

std::string EnvironmentText(const TEnvironmentFacts& f) {
    std::string out = "Program: Vornix Control Panel " + ProgramVersion() + "\n";
    out += "Operating system: " + f.OperatingSystem + "\n";
    out += "Qt: " + f.QtVersion + "\n";
    for (const auto& s : f.Screens)
        out += "Screen: " + s + "\n";
    if (f.Screens.empty())
        out += "Screens: none known (no display)\n";
    return out;
}

std::string MissingText(const std::vector<TMissingItem>& missing) {
    std::string out;
    for (const auto& m : missing)
        out += m.What + ": " + m.Reason + "\n";
    return out;
}

// ---------------------------------------------------------------- the bundle's order

namespace {

// "files/a.par" taken: "files/a-2.par", "files/a-3.par", ...
std::string UniqueName(const std::string& name, std::set<std::string>& taken) {
    if (taken.insert(name).second)
        return name;
    const auto slash = name.find_last_of('/');
    const auto dot = name.find_last_of('.');
    const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = extension ? name.substr(0, dot) : name;
    const std::string suffix = extension ? name.substr(dot) : std::string();
    for (int n = 2;; ++n) {
        std::string candidate = stem + "-" + std::to_string(n) + suffix;
        if (taken.insert(candidate).second)
            return candidate;
    }
}

// What the zip format adds to a member beyond its bytes: the local header, the central
// directory's entry (each with the name and libzip's extra fields) and a data descriptor; with
// room to spare, so the bundle stays under its limit even when nothing compresses.
uint64_t MemberOverhead(const std::string& name) {
    return 256 + 2 * name.size();
}

// The index's own room, kept before any member is counted.
constexpr uint64_t IndexAllowance = 512 * 1024;

} // namespace

std::vector<TZipMember> ArrangeBundle(std::vector<TBundleMember>&& members,
                                      std::vector<TMissingItem>& missing,
                                      const TBundleFacts& facts) {
    // Deflate grows data it cannot compress by a few bytes in 16 KB; a megabyte covers that,
    // the end of the central directory and the rounding below.
    const uint64_t budget = facts.LimitBytes > 2 * 1024 * 1024 + IndexAllowance
                                ? facts.LimitBytes - 1024 * 1024 - IndexAllowance
                                : 0;
    uint64_t used = 0;
    std::set<std::string> taken = {"index.txt"};
    std::vector<TZipMember> zip;
    zip.reserve(members.size() + 1);
    zip.push_back({"index.txt", {}});
    std::string list;
    std::vector<std::string> verbatim;
    int number = 1;
    for (auto& m : members) {
        const std::string name = UniqueName(m.Name, taken);
        const uint64_t overhead = MemberOverhead(name);
        std::string limited;
        if (used + overhead + m.Bytes.size() > budget) {
            const uint64_t room = used + overhead < budget ? budget - used - overhead : 0;
            if (m.Whole || room == 0) {
                missing.push_back({name, "left out: the bundle stays under " +
                                             MegabytesText(facts.LimitBytes) + " (" +
                                             SizeText(m.Bytes.size()) + ")"});
                continue;
            }
            // The end is kept: a log's and a history's newest lines.
            m.Bytes.erase(0, m.Bytes.size() - room);
            limited = "the last " + SizeText(room) + ", to keep the bundle under " +
                      MegabytesText(facts.LimitBytes);
        }
        used += overhead + m.Bytes.size();
        ++number;
        list += std::to_string(number) + ". " + name + "\n";
        if (m.Source.empty()) {
            list += "   source: made by the program\n";
        } else {
            list += "   source: " + m.Source + " (" + SizeText(m.SourceSize) + ")\n";
            if (m.Verbatim)
                verbatim.push_back(name + "  (" + m.Source + ")");
        }
        list += "   size: " + SizeText(m.Bytes.size()) + "\n";
        std::string cut = limited;
        if (cut.empty() && m.Cut)
            cut = "the last " + SizeText(m.Bytes.size()) +
                  " of the file (each file is read up to "
                  "its last " +
                  MegabytesText(facts.FileTailBytes) + ")";
        list += "   cut: " + (cut.empty() ? std::string("no") : "yes, " + cut) + "\n";
        const std::string hash = Sha256Hex(m.Bytes);
        list += "   sha256: " + (hash.empty() ? std::string("(cannot be made)") : hash) + "\n";
        list += "   read: " + m.ReadTime + "\n";
        zip.push_back({name, std::move(m.Bytes)});
    }
    members.clear();

    std::string index = "Vornix Control Panel diagnostics bundle\n";
    index += "Created: " + facts.Created + "\n";
    index += "Computer: " + facts.Computer + "\n";
    index += "Program version: " + facts.Version + "\n";
    index += "Made by: " + facts.MadeBy + "\n";
    index += "\nCopied as they are on disk, nothing looked inside or left out; read them before\n"
             "sending this bundle, as they may hold passwords, user names, addresses or other\n"
             "details of the site:\n";
    for (const auto& v : verbatim)
        index += "  " + v + "\n";
    if (verbatim.empty())
        index += "  (none)\n";
    index += "Every other member is made by the program: the status report, the lists of values,\n"
             "and each certificate's public part (never a private key or a key container).\n";
    index += "\nEach file is read up to its last " + MegabytesText(facts.FileTailBytes) +
             "; the bundle stays under " + MegabytesText(facts.LimitBytes) +
             ". Below the folders\n"
             "read, no link or junction is followed and only regular files are read. Sizes are\n"
             "in bytes; sha256 is the SHA-256 of the member as stored here; times carry their\n"
             "offset from UTC.\n";
    index += "\nMembers, in the order they are stored:\n1. index.txt\n   this list\n" + list;
    index += "\nNot read:\n";
    for (const auto& m : missing)
        index += "  " + m.What + ": " + m.Reason + "\n";
    if (missing.empty())
        index += "  (nothing)\n";
    zip.front().Bytes = std::move(index);
    return zip;
}

// ---------------------------------------------------------------- the job

TDiagnosticsJob::TDiagnosticsJob(const TPlatform& platform, std::string target,
                                 TDiagnosticsInput input, TStatusOptions options,
                                 TDiagnosticsOptions diagnostics)
    : FPlatform(platform), FTarget(std::move(target)), FInput(std::move(input)),
      FOptions(std::move(diagnostics)),
      FCollectDeadline(std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(FOptions.CollectBoundMs)) {
    TReadTail read = FOptions.Read ? FOptions.Read : TReadTail(ReadFileTail);
    FStatus = std::make_unique<TStatusJob>(platform, std::move(options));
    // Each part holds its own references to the ports: one given up on may outlive the job.
    FPartNames = {"configuration files", "registry values", "process list", "certificate lists"};
    FParts.push_back(std::make_unique<TBoundedTask<TCollected>>(
        [registry = platform.Registry, system = platform.System, read, names = FInput.SettingsNames,
         tail = FOptions.FileTailBytes] {
            return CollectFiles(BundleFiles(*registry, *system, names), read, tail);
        }));
    FParts.push_back(std::make_unique<TBoundedTask<TCollected>>([registry = platform.Registry] {
        TCollected c;
        c.Members.push_back(Made("registry.txt", RegistryText(*registry)));
        return c;
    }));
    FParts.push_back(std::make_unique<TBoundedTask<TCollected>>(
        [registry = platform.Registry, processes = platform.Processes] {
            return CollectProcesses(processes, ResolveFolders(*registry).CvFolder);
        }));
    FParts.push_back(std::make_unique<TBoundedTask<TCollected>>(
        [store = platform.Certificates, system = platform.System] {
            return CollectCertificates(*store, *system);
        }));
    FStage = "Reading the status and the installation";
}

TDiagnosticsJob::~TDiagnosticsJob() {
    // A writer still running is given up on: it leaves no file once it stops.
    if (FWriter && FWriteControl)
        FWriteControl->Cancel();
}

int TDiagnosticsJob::Percent() const {
    if (FDone)
        return 100;
    if (FWriter) {
        const uint64_t written = FWriteControl ? FWriteControl->Progress() : 0;
        return 70 + int(std::min<uint64_t>(29, written * 29 / FWriteEstimate));
    }
    int answered = FStatus ? FStatus->Answered() : TStatusJob::ItemCount;
    for (const auto& p : FParts)
        answered += p->Done();
    return answered * 70 / (TStatusJob::ItemCount + int(FParts.size()));
}

void TDiagnosticsJob::Finish(TDiagnosticsResult result, const char* stage) {
    if (result.Missing.empty())
        result.Missing = std::move(FResult.Missing);
    FResult = std::move(result);
    FWriter.reset(); // a writer still stuck in the system is given up on
    FParts.clear();
    FStatus.reset();
    FDone = true;
    FStage = stage;
}

bool TDiagnosticsJob::Step() {
    if (FDone)
        return true;
    if (FWriter) {
        if (!FWriter->Done()) {
            // A target that takes nothing for the whole bound is given up on.
            const auto now = std::chrono::steady_clock::now();
            const uint64_t progress = FWriteControl->Progress();
            if (progress != FLastProgress) {
                FLastProgress = progress;
                FLastProgressAt = now;
            } else if (now - FLastProgressAt >= std::chrono::milliseconds(FOptions.WriteStallMs) &&
                       FWriteControl->Cancel()) {
                TDiagnosticsResult r;
                const int ms = FOptions.WriteStallMs;
                r.Error =
                    "Cannot write file \"" + FTarget + "\": it took no data for " +
                    (ms % 1000 ? std::to_string(ms) + " ms" : std::to_string(ms / 1000) + " s");
                Finish(std::move(r), "Not saved");
                return true;
            }
            return false;
        }
        const std::string error = FWriter->Error();
        TDiagnosticsResult r = error.empty() ? FWriter->Take() : TDiagnosticsResult{};
        r.Error = error;
        const bool written = r.Written;
        Finish(std::move(r), written ? "Saved" : "Not saved");
        return true;
    }
    if (FStatus && FStatus->Step()) {
        FReport = FStatus->TakeReport();
        FStatus.reset();
    }
    const bool partsDone =
        std::all_of(FParts.begin(), FParts.end(), [](const auto& p) { return p->Done(); }) ||
        std::chrono::steady_clock::now() >= FCollectDeadline;
    if (!FStatus && partsDone)
        StartWriting();
    return false;
}

bool TDiagnosticsJob::Cancel() {
    if (FDone)
        return false;
    if (FWriter && !FWriteControl->Cancel())
        return false; // the bundle is taking the target's place already
    TDiagnosticsResult r;
    r.Cancelled = true;
    r.Error = "Saving the diagnostics was cancelled";
    Finish(std::move(r), "Cancelled");
    return true;
}

void TDiagnosticsJob::StartWriting() {
    std::vector<TBundleMember> members;
    std::vector<TMissingItem> missing;
    members.push_back(Made("status.json", StatusJson(FReport)));
    members.push_back(Made("environment.txt", EnvironmentText(FInput.Environment)));
    members.push_back(Made("service.txt", ServiceText(FReport.Service)));
    for (size_t i = 0; i < FParts.size(); ++i) {
        auto& part = *FParts[i];
        if (!part.Done()) {
            missing.push_back({FPartNames[i], "no answer within " +
                                                  std::to_string(FOptions.CollectBoundMs) + " ms"});
            continue;
        }
        if (!part.Error().empty()) {
            missing.push_back({FPartNames[i], part.Error()});
            continue;
        }
        TCollected c = part.Take();
        for (auto& m : c.Members)
            members.push_back(std::move(m));
        for (auto& m : c.Missing)
            missing.push_back(std::move(m));
    }
    FParts.clear(); // a part still running is given up on
    members.push_back(Made("messages.txt",
                           FInput.HasWindow
                               ? FInput.MessageHistory + (FInput.MessageHistory.empty() ? "" : "\n")
                               : std::string("The command line shows no messages; only the "
                                             "window keeps a message history.\n")));
    FInput.MessageHistory.clear();
    members.push_back(
        Made("feed.txt", Lines(FInput.HasWindow ? FInput.FeedRows : FReport.Feed.Rows)));
    FInput.FeedRows.clear();
    if (!FReport.Feed.Connected)
        missing.push_back({"log feed", FReport.Feed.Error.empty()
                                           ? "the log service cannot be reached"
                                           : FReport.Feed.Error});
    if (!missing.empty())
        members.push_back(Made("missing.txt", MissingText(missing)));

    TBundleFacts facts;
    facts.Created = LocalTimeNowText();
    facts.Version = ProgramVersion();
    facts.MadeBy = FOptions.MadeBy;
    facts.FileTailBytes = FOptions.FileTailBytes;
    facts.LimitBytes = FOptions.LimitBytes;
    FWriteEstimate = 1;
    for (const auto& m : members)
        FWriteEstimate += m.Bytes.size() / 2; // compressed, roughly
    FResult.Missing = missing;
    FStage = "Writing " + FTarget;
    FWriteControl = std::make_shared<TWriteControl>();
    FLastProgress = 0;
    FLastProgressAt = std::chrono::steady_clock::now();
    // The members move into the writer: they are held once, and go when it ends.
    auto shared = std::make_shared<std::vector<TBundleMember>>(std::move(members));
    FWriter = std::make_unique<TBoundedTask<TDiagnosticsResult>>(
        [members = shared, missing = std::move(missing), facts, target = FTarget,
         control = FWriteControl, system = FPlatform.System]() mutable {
            TDiagnosticsResult r;
            // Off the window's thread: the name may be asked of the name service.
            if (system)
                facts.Computer = system->ComputerName();
            std::vector<TZipMember> zip = ArrangeBundle(std::move(*members), missing, facts);
            members.reset();
            for (const auto& m : zip)
                r.Members.push_back(m.Name);
            // Written beside the target and put in its place: never half a bundle.
            TCancellableFile file(target, control);
            WriteZipArchive(file, zip);
            r.Written = true;
            r.Missing = std::move(missing);
            return r;
        });
}

TDiagnosticsResult TDiagnosticsJob::Run(const TPlatform& platform, const std::string& target,
                                        TDiagnosticsInput input, TStatusOptions options,
                                        TDiagnosticsOptions diagnostics) {
    TDiagnosticsJob job(platform, target, std::move(input), std::move(options),
                        std::move(diagnostics));
    while (!job.Step())
        CheckSynchronize(std::chrono::milliseconds(10));
    return job.Result();
}

} // namespace cv
