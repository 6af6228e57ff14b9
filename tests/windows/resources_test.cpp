// What the executable carries besides its code, read as Windows reads it:
// the version that Explorer shows in the file's Properties, and the manifest
// that Windows reads before the program starts.

#include "program.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// As Windows numbers a version: A.B.C.D.
const std::string version = PERIMETER_VERSION ".0";

// The versions of Windows that the program is made for, as the GUIDs that
// its manifest names them by, in the manifest's order.
const std::vector<std::string> supported_os_ids{
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}", // Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", // 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", // 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", // 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", // 10, 11
};

std::string dotted(DWORD high, DWORD low)
{
    return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "."
           + std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
}

// The version resource as Explorer reads it: the numbers, and the strings in
// the language and code page that the resource names first.
std::map<std::string, std::string> version_resource(const std::string& exe)
{
    std::map<std::string, std::string> read;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(exe.c_str(), &ignored);
    std::vector<char> data(size);
    if (size == 0 || GetFileVersionInfoA(exe.c_str(), 0, size, data.data()) == 0) {
        return read;
    }
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueA(data.data(), "\\", &value, &length) != 0
        && length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        read["file-version"] = dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
        read["product-version"] = dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
        // What Explorer's Details call the file: an application, for Windows NT.
        read["file-type"] = fixed->dwFileType == VFT_APP ? "application" : std::to_string(fixed->dwFileType);
        read["file-os"] = fixed->dwFileOS == VOS_NT_WINDOWS32 ? "Windows NT, 32-bit"
                                                              : std::to_string(fixed->dwFileOS);
    }
    if (VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &value, &length) != 0
        && length >= 2 * sizeof(WORD)) {
        const auto* translation = static_cast<const WORD*>(value);
        for (const char* name : {"FileDescription", "FileVersion", "InternalName",
                                 "OriginalFilename", "ProductName", "ProductVersion"}) {
            char path[128];
            (void)std::snprintf(path, sizeof path, R"(\StringFileInfo\%04x%04x\%s)", translation[0],
                                translation[1], name);
            if (VerQueryValueA(data.data(), path, &value, &length) != 0 && length > 0) {
                read[name] = static_cast<const char*>(value);
            }
        }
    }
    return read;
}

// The text of the manifest that Windows reads when it starts the program.
std::string manifest(const std::string& exe)
{
    std::string text;
    HMODULE module = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HRSRC found = module == nullptr
                      ? nullptr
                      : FindResourceA(module, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
    HGLOBAL loaded = found == nullptr ? nullptr : LoadResource(module, found);
    if (loaded != nullptr) {
        text.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found));
    }
    if (module != nullptr) {
        FreeLibrary(module);
    }
    return text;
}

// The value of the attribute `name` of the first element `element` in `xml`.
std::string attribute(const std::string& xml, const std::string& element, const std::string& name)
{
    const std::size_t start = xml.find("<" + element + " ");
    const std::size_t end = xml.find('>', start);
    const std::size_t at = xml.find(" " + name + "=\"", start);
    if (start == std::string::npos || at == std::string::npos || at > end) {
        return "(none)";
    }
    const std::size_t from = at + name.size() + 3;
    return xml.substr(from, xml.find('"', from) - from);
}

// The elements that the manifest must hold as Windows reads them: the
// execution level, and a supportedOS for each of supported_os_ids.
std::vector<std::string> manifest_elements()
{
    std::vector<std::string> elements{
        R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)"};
    for (const std::string& id : supported_os_ids) {
        elements.push_back(R"(<supportedOS Id=")" + id + R"("/>)");
    }
    return elements;
}

TEST(Resources, CarryTheVersionThatExplorerShows)
{
    const std::map<std::string, std::string> expected{
        {"file-version", version},         {"product-version", version},
        {"file-type", "application"},      {"file-os", "Windows NT, 32-bit"},
        {"FileVersion", version},          {"ProductVersion", version},
        {"FileDescription", PERIMETER_DESCRIPTION},
        {"ProductName", "perimeter"},      {"InternalName", "perimeter"},
        {"OriginalFilename", "perimeter.exe"}};
    EXPECT_EQ(version_resource(program::path()), expected);
}

// The activation context that Windows builds from the program's manifest
// before the program starts; Windows refuses to start it where it cannot
// build one ("side-by-side configuration is incorrect", error 14001).
class ActivationContext {
public:
    explicit ActivationContext(const std::string& exe)
    {
        ACTCTXA request{};
        request.cbSize = sizeof request;
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.lpSource = exe.c_str();
        request.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
        handle_ = CreateActCtxA(&request);
        error_ = handle_ == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    }
    ~ActivationContext()
    {
        if (handle_ != INVALID_HANDLE_VALUE) {
            ReleaseActCtx(handle_);
        }
    }
    ActivationContext(const ActivationContext&) = delete;
    ActivationContext& operator=(const ActivationContext&) = delete;
    ActivationContext(ActivationContext&&) = delete;
    ActivationContext& operator=(ActivationContext&&) = delete;

    [[nodiscard]] DWORD error() const { return error_; }

    // The versions of Windows that the context says the program is made
    // for, as GUIDs in the manifest's form, in the manifest's order; empty
    // where it names none.
    [[nodiscard]] std::vector<std::string> supported_os() const
    {
        std::vector<std::string> ids;
        SIZE_T size = 0;
        QueryActCtxW(0, handle_, nullptr, CompatibilityInformationInActivationContext, nullptr, 0,
                     &size);
        std::vector<BYTE> data(size);
        if (size < sizeof(DWORD)
            || QueryActCtxW(0, handle_, nullptr, CompatibilityInformationInActivationContext,
                            data.data(), size, &size) == 0) {
            return ids;
        }
        DWORD count = 0;
        std::memcpy(&count, data.data(), sizeof count);
        // Each element is a GUID and a type; newer Windows headers add the
        // 64-bit MaxVersionTested, which aligns the elements to 8 bytes.
        std::size_t first = sizeof(DWORD);
        std::size_t stride = sizeof(GUID) + sizeof(DWORD);
        if (count > 0 && size == 8 + 32 * std::size_t{count}) {
            first = 8;
            stride = 32;
        }
        for (std::size_t i = 0; i < count && first + stride * (i + 1) <= size; ++i) {
            GUID id;
            DWORD type = 0;
            std::memcpy(&id, data.data() + first + (stride * i), sizeof id);
            std::memcpy(&type, data.data() + first + (stride * i) + sizeof id, sizeof type);
            if (type == ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS) {
                char text[40];
                (void)std::snprintf(text, sizeof text,
                                    "{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                                    id.Data1, id.Data2, id.Data3,
                                    id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3],
                                    id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
                ids.emplace_back(text);
            }
        }
        return ids;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    DWORD error_ = 0;
};

// The parts of `parts` that `text` lacks.
std::vector<std::string> missing_from(const std::string& text, const std::vector<std::string>& parts)
{
    std::vector<std::string> missing;
    std::copy_if(parts.begin(), parts.end(), std::back_inserter(missing),
                 [&](const std::string& part) { return text.find(part) == std::string::npos; });
    return missing;
}

TEST(Resources, ManifestIsOneWindowsAccepts)
{
    const std::string exe = program::path();
    EXPECT_EQ(ActivationContext(exe).error(), 0U) << "Windows would refuse to start the program";

    const std::string xml = manifest(exe);
    ASSERT_FALSE(xml.empty()) << "no manifest";
    // The manifest names the program at the version of its version resource.
    // Microsoft's "Application manifests" lists type as required; Wine
    // accepts an identity without it, so the activation above cannot tell.
    EXPECT_EQ(attribute(xml, "assemblyIdentity", "type"), "win32");
    EXPECT_EQ(attribute(xml, "assemblyIdentity", "name"), "perimeter");
    EXPECT_EQ(attribute(xml, "assemblyIdentity", "version"), version);
    EXPECT_EQ(attribute(xml, "assemblyIdentity", "processorArchitecture"), "x86");
    EXPECT_EQ(missing_from(xml, manifest_elements()), std::vector<std::string>{}) << xml;
}

// Windows reads the versions that the program is made for out of the
// manifest's compatibility section, and reads none from a section that it
// does not recognise; it then treats the program as one made for Vista.
TEST(Resources, ManifestMarksTheProgramAsMadeForVistaTo11)
{
    const ActivationContext context(program::path());
    ASSERT_EQ(context.error(), 0U);
    EXPECT_EQ(context.supported_os(), supported_os_ids);
}

} // namespace
