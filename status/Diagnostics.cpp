#include "Diagnostics.h"

#include "config/CvRegistry.h"
#include "config/ProductComponents.h"
#include "config/SysConfigParEditor.h"
#include "config/ToolLinks.h"
#include "core/MainThread.h"
#include "platform/FileSystem.h"
#include "service/CvProcessList.h"
#include "service/ServiceStatus.h"
#include "settings/DataStore.h"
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

} // namespace

// ---------------------------------------------------------------- files and registry

TCollected CollectFiles(IRegistry& registry, ISystemInfo& system, const TReadFile& read,
                        const std::vector<std::string>& settingsNames) {
    TCollected c;
    auto add = [&](const std::string& folder, const std::string& path, const char* noPath) {
        if (path.empty()) {
            c.Missing.push_back({folder, noPath});
            return;
        }
        const std::string member = folder + "/" + BaseName(path);
        try {
            c.Members.push_back({member, read(path)});
        } catch (const std::exception& e) {
            c.Missing.push_back({member, e.what()});
        }
    };
    const std::string appData = system.RoamingAppData();
    for (const auto& name : settingsNames)
        add("settings", appData.empty() ? std::string() : TAplSettings(name, appData).FileName,
            "the roaming application data folder is not known");
    const TInstallFolders folders = ResolveFolders(registry);
    // Paths are joined to the registered folder; without one they would name files relative
    // to wherever the program runs.
    const char* noInstall = "the install folder is not registered (\"VORNIX\" \"Path\")";
    auto inInstall = [&](const char* relative) {
        return folders.CvFolder.empty() ? std::string() : folders.CvFolder + relative;
    };
    add("files", inInstall(SysConfigParRelativePath), noInstall);
    add("files",
        folders.SysServicesFolder.empty() ? std::string()
                                          : ProductXmlPath(folders.SysServicesFolder),
        "the services folder is not registered (\"Corvane Pro\\Services\" \"Path\")");
    add("files", inInstall(KernelSetupRelativePath), noInstall);
    add("files", inInstall(StopSequenceRelativePath), noInstall);
    c.Members.push_back({"registry.txt", RegistryText(registry)});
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
    TCvProcessList list(std::move(table), installFolder);
    try {
        list.SetActive(fullActive); // the records with their details
    } catch (const std::exception& e) {
        c.Missing.push_back({"processes.txt", e.what()});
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
    c.Members.push_back({"processes.txt", out});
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
            // Only the certificate itself: its encoding holds the public key, never a private one.
            std::string member = std::string("certificates/") + storeName + "/" +
                                 (serial.empty() ? std::string("certificate") : serial);
            std::string unique = member + ".cer";
            for (int n = 2; names.count(unique); ++n)
                unique = member + "-" + std::to_string(n) + ".cer";
            names.insert(unique);
            const std::vector<uint8_t> der = cert.Encoded();
            c.Members.push_back({unique, std::string(der.begin(), der.end())});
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
            return true;
        });
        out += std::string("Store ") + storeName + ": " + std::to_string(count) +
               " certificate(s)\n" + list + "\n";
    }
    c.Members.push_back({"certificates.txt", out});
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
    return out;
}

std::string MissingText(const std::vector<TMissingItem>& missing) {
    std::string out;
    for (const auto& m : missing)
        out += m.What + ": " + m.Reason + "\n";
    return out;
}

// ---------------------------------------------------------------- the job

TDiagnosticsJob::TDiagnosticsJob(const TPlatform& platform, std::string target,
                                 TDiagnosticsInput input, TStatusOptions options, TReadFile read)
    : FTarget(std::move(target)), FInput(std::move(input)),
      FCollectDeadline(std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(CollectBoundMs)) {
    if (!read)
        read = [](const std::string& path) { return ReadFileOrRaise(path); };
    FStatus = std::make_unique<TStatusJob>(platform, std::move(options));
    // Each part holds its own references to the ports: one given up on may outlive the job.
    FPartNames = {"configuration files and registry values", "process list", "certificate lists"};
    FParts.push_back(std::make_unique<TBoundedTask<TCollected>>(
        [registry = platform.Registry, system = platform.System, read,
         names = FInput.SettingsNames] { return CollectFiles(*registry, *system, read, names); }));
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

TDiagnosticsJob::~TDiagnosticsJob() = default;

int TDiagnosticsJob::Percent() const {
    if (FDone)
        return 100;
    if (FWriter)
        return 80;
    int answered = FStatus ? FStatus->Answered() : TStatusJob::ItemCount;
    for (const auto& p : FParts)
        answered += p->Done();
    return answered * 70 / (TStatusJob::ItemCount + int(FParts.size()));
}

bool TDiagnosticsJob::Step() {
    if (FDone)
        return true;
    if (FWriter) {
        if (!FWriter->Done())
            return false;
        const std::string error = FWriter->Error();
        TDiagnosticsResult written = FWriter->Take();
        FResult.Written = error.empty() && written.Written;
        FResult.Error = error;
        FWriter.reset();
        FDone = true;
        FStage = FResult.Written ? "Saved" : "Not saved";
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

void TDiagnosticsJob::StartWriting() {
    std::vector<TZipMember> members;
    std::vector<TMissingItem> missing;
    members.push_back({"status.json", StatusJson(FReport)});
    members.push_back({"environment.txt", EnvironmentText(FInput.Environment)});
    members.push_back({"service.txt", ServiceText(FReport.Service)});
    for (size_t i = 0; i < FParts.size(); ++i) {
        auto& part = *FParts[i];
        if (!part.Done()) {
            missing.push_back(
                {FPartNames[i], "no answer within " + std::to_string(CollectBoundMs) + " ms"});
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
    members.push_back(
        {"messages.txt", FInput.HasWindow
                             ? FInput.MessageHistory + (FInput.MessageHistory.empty() ? "" : "\n")
                             : std::string("The command line shows no messages; only the "
                                           "window keeps a message history.\n")});
    members.push_back({"feed.txt", Lines(FInput.HasWindow ? FInput.FeedRows : FReport.Feed.Rows)});
    if (!missing.empty())
        members.push_back({"missing.txt", MissingText(missing)});
    for (const auto& m : members)
        FResult.Members.push_back(m.Name);
    FResult.Missing = missing;
    FStage = "Writing " + FTarget;
    FWriter = std::make_unique<TBoundedTask<TDiagnosticsResult>>(
        [members = std::move(members), target = FTarget] {
            // Written beside the target and renamed into place: never half a bundle.
            WriteFileAtomic(target, ZipArchiveBytes(members));
            TDiagnosticsResult r;
            r.Written = true;
            return r;
        });
}

TDiagnosticsResult TDiagnosticsJob::Run(const TPlatform& platform, const std::string& target,
                                        TDiagnosticsInput input, TStatusOptions options) {
    TDiagnosticsJob job(platform, target, std::move(input), std::move(options));
    while (!job.Step())
        CheckSynchronize(std::chrono::milliseconds(10));
    return job.Result();
}

} // namespace cv
