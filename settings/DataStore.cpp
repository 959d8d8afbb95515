/*
 * Keeps one per-user XML settings file for a named application. The constructor fixes the file's
 * path under the app-data folder, creates the folder when needed and moves an older release's file
 * in. GetSettings loads the file and SaveDocument writes it back. The attribute readers turn
 * missing or unconvertible values into the caller's default.
 */
#include "DataStore.h"

#include "core/Text.h"
#include "platform/FileSystem.h"

#include <sstream>

namespace cv {

TAplSettings::TAplSettings(std::string name, const std::string& appData)
    : AplName(std::move(name)) {
    const std::string folder = appData + "\\Vekta";
    FileName = folder + "\\" + AplName + "_Settings.xml";
    OlderFileName = appData + "\\" + AplName + "9_4" + "Settings.xml";
    if (!DirectoryExists(folder))
        CreateDir(folder);
    if (FileExists(OlderFileName))
        MoveFileTo(OlderFileName, FileName); // refused while a current file exists
}

std::unique_ptr<pugi::xml_document> TAplSettings::GetSettings() const {
    auto doc = std::make_unique<pugi::xml_document>();
    if (auto bytes = ReadFileBytes(FileName)) {
        auto result =
            doc->load_buffer(bytes->data(), bytes->size(),
                             pugi::parse_default | pugi::parse_declaration | pugi::parse_comments);
        if (result && doc->document_element())
            return doc;
        // Drops whatever the failed or rootless load left, so the fallback document holds only a
        // root element named after AplName.
        doc->reset();
    }
    doc->append_child(AplName.c_str());
    return doc;
}

void TAplSettings::SaveDocument(const pugi::xml_document& document) const {
    std::ostringstream out;
    document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    WriteFileAtomic(FileName, out.str());
}

bool TAplSettings::SettingFileExists() const {
    return FileExists(FileName);
}

int32_t ReadIntAttribute(const pugi::xml_node& node, const char* name, int32_t def) {
    if (!node)
        return def;
    auto a = node.attribute(name);
    int32_t v = def;
    // The text is trimmed first, so " 12 " reads as 12; the boolean reader below does not trim.
    if (a && TryStrToInt(Trim(a.value()), v))
        return v;
    return def;
}

bool ReadBoolAttribute(const pugi::xml_node& node, const char* name, bool def) {
    if (!node)
        return def;
    auto a = node.attribute(name);
    bool v = def;
    if (a && TryTextToBool(a.value(), v))
        return v;
    return def;
}

std::string ReadStringAttribute(const pugi::xml_node& node, const char* name,
                                const std::string& def) {
    if (!node)
        return def;
    auto a = node.attribute(name);
    // A present but empty attribute gives the empty string, not the default.
    return a ? std::string(a.value()) : def;
}

} // namespace cv
