// Writes a built VST3 module's moduleinfo.json: the description hosts read to list the plug-in
// without loading it. Everything in it comes from the module's own class factory, so it cannot
// disagree with what a host finds when it does load the module.
// Usage: korvalo_moduleinfo <module file> <module name> <module version> <output json file>
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ipluginbase.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined (_WIN32)
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

namespace
{
using namespace Steinberg;

using GetFactoryFunction = IPluginFactory* (PLUGIN_API*)();

// The module's entry and exit calls: InitDll and ExitDll on Windows (both optional), ModuleEntry
// and ModuleExit on Linux (required there).
class LoadedModule
{
public:
    // Loads the library, then runs its entry call. On Windows a module without InitDll counts as
    // entered. Elsewhere `entered` stays false unless ModuleEntry exists and returns true, and
    // main then refuses the module.
    explicit LoadedModule (const std::string& path)
    {
       #if defined (_WIN32)
        // With a length of -1 the count includes the terminating zero. The wide string therefore
        // holds it too, and `wide.c_str()` passes a terminated path.
        const auto length = MultiByteToWideChar (CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
        std::wstring wide ((size_t) length, L'\0');
        MultiByteToWideChar (CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
        handle = LoadLibraryW (wide.c_str());

        if (handle == nullptr)
            return;

        if (auto* init = reinterpret_cast<bool (PLUGIN_API*)()> (find ("InitDll")))
            entered = init();
        else
            entered = true;
       #else
        handle = dlopen (path.c_str(), RTLD_LAZY | RTLD_LOCAL);

        if (handle == nullptr)
            return;

        // The library's own handle is passed to ModuleEntry.
        if (auto* entry = reinterpret_cast<bool (PLUGIN_API*) (void*)> (find ("ModuleEntry")))
            entered = entry (handle);
       #endif
    }

    // The exit call runs only when the entry call succeeded, so a failed entry is never paired
    // with an exit. The library itself is released in every case where it was loaded.
    ~LoadedModule()
    {
        if (handle == nullptr)
            return;

       #if defined (_WIN32)
        if (auto* exit = reinterpret_cast<bool (PLUGIN_API*)()> (find ("ExitDll")); exit != nullptr && entered)
            exit();

        FreeLibrary (handle);
       #else
        if (auto* exit = reinterpret_cast<bool (PLUGIN_API*)()> (find ("ModuleExit")); exit != nullptr && entered)
            exit();

        dlclose (handle);
       #endif
    }

    // A copy would share the handle, and both destructors would then run the exit call and free
    // the same library.
    LoadedModule (const LoadedModule&) = delete;
    LoadedModule& operator= (const LoadedModule&) = delete;

    // Returns null for a symbol the module does not export, so every caller checks the result
    // before calling through it.
    void* find (const char* name) const
    {
       #if defined (_WIN32)
        return reinterpret_cast<void*> (GetProcAddress (handle, name));
       #else
        return dlsym (handle, name);
       #endif
    }

   #if defined (_WIN32)
    HMODULE handle = nullptr;
   #else
    void* handle = nullptr;
   #endif
    bool entered = false;
};

std::string jsonString (const std::string& text)
{
    std::string out = "\"";

    for (const auto c : text)
    {
        switch (c)
        {
            case '"':  out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // Without the cast, a signed char would make every UTF-8 byte at or above 0x80
                // negative, and each would be escaped as a control character.
                if (static_cast<unsigned char> (c) < 0x20)
                {
                    char escaped[8] {};
                    std::snprintf (escaped, sizeof (escaped), "\\u%04x", static_cast<unsigned> (c));
                    out += escaped;
                }
                else
                {
                    out += c;
                }
        }
    }

    return out + "\"";
}

// A fixed-size text field of the factory's structures, which need not end in a zero.
template <size_t size>
std::string field (const char8 (&text)[size])
{
    // Counts up to the first zero or to the end of the array, whichever comes first, so an
    // unterminated field is read whole.
    size_t length = 0;

    while (length < size && text[length] != 0)
        ++length;

    return std::string (text, length);
}

// Converts a UTF-16 field to UTF-8, stopping at the first zero or at the end of the array.
template <size_t size>
std::string field (const char16 (&text)[size])
{
    std::string out;

    for (size_t i = 0; i < size && text[i] != 0; ++i)
    {
        auto code = static_cast<unsigned> (static_cast<uint16> (text[i]));

        // A high surrogate joins with the unit after it only when that unit is a low surrogate. An
        // unpaired surrogate is encoded on its own as a three-byte sequence.
        if (code >= 0xd800 && code < 0xdc00 && i + 1 < size)
        {
            const auto low = static_cast<unsigned> (static_cast<uint16> (text[i + 1]));

            if (low >= 0xdc00 && low < 0xe000)
            {
                // For example, 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600, which the last branch writes as F0 9F 98 80.
                code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                ++i;
            }
        }

        // The code point picks the length: for example, 0xE9 is below 0x800 and becomes C3 A9.
        if (code < 0x80)
        {
            out += static_cast<char> (code);
        }
        else if (code < 0x800)
        {
            out += static_cast<char> (0xc0 | (code >> 6));
            out += static_cast<char> (0x80 | (code & 0x3f));
        }
        else if (code < 0x10000)
        {
            out += static_cast<char> (0xe0 | (code >> 12));
            out += static_cast<char> (0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char> (0x80 | (code & 0x3f));
        }
        else
        {
            out += static_cast<char> (0xf0 | (code >> 18));
            out += static_cast<char> (0x80 | ((code >> 12) & 0x3f));
            out += static_cast<char> (0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char> (0x80 | (code & 0x3f));
        }
    }

    return out;
}

// The class id as the SDK writes it and hosts read it back: FUID's text form, which prints a COM
// GUID's fields where the SDK lays class ids out as GUIDs (Windows) and the bytes in order
// elsewhere. On Windows the bytes in order would name classes the module does not have.
std::string classId (const TUID cid)
{
    // Zero-initialised, so the returned text ends at whatever the conversion wrote.
    char8 text[40] {};
    FUID::fromTUID (cid).toString (text);
    return text;
}

// One class entry of the JSON. A class described only by the first factory version keeps empty
// vendor, version and SDK strings and zero flags.
struct ClassDescription
{
    std::string cid, category, name, vendor, version, sdkVersion;
    std::vector<std::string> subCategories;
    uint32 flags = 0;
    int32 cardinality = 0;
};

// Splits on '|' and drops empty parts. For example, "Fx|Dynamics" gives two entries, "Fx||" gives
// one, and empty text gives none.
std::vector<std::string> splitSubCategories (const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream stream (text);

    for (std::string part; std::getline (stream, part, '|');)
        if (! part.empty())
            parts.push_back (part);

    return parts;
}

// The richest description each class has: the factory's third version gives Unicode names, its
// second the vendor, version and sub-categories, the first only id, category and name.
std::vector<ClassDescription> readClasses (IPluginFactory& factory)
{
    // Both start null, so an interface the factory does not offer is never used. Each successful
    // query adds a reference, which is released after the loop.
    IPluginFactory2* factory2 = nullptr;
    IPluginFactory3* factory3 = nullptr;
    factory.queryInterface (IPluginFactory2_iid, reinterpret_cast<void**> (&factory2));
    factory.queryInterface (IPluginFactory3_iid, reinterpret_cast<void**> (&factory3));

    std::vector<ClassDescription> classes;

    for (int32 i = 0; i < factory.countClasses(); ++i)
    {
        ClassDescription description;
        PClassInfoW unicodeInfo {};
        PClassInfo2 info2 {};
        PClassInfo info {};

        // The choice is made per class: if the third version fails for one index, the second and
        // then the first are tried for that index alone.
        if (factory3 != nullptr && factory3->getClassInfoUnicode (i, &unicodeInfo) == kResultOk)
        {
            description = { classId (unicodeInfo.cid), field (unicodeInfo.category), field (unicodeInfo.name),
                            field (unicodeInfo.vendor), field (unicodeInfo.version), field (unicodeInfo.sdkVersion),
                            splitSubCategories (field (unicodeInfo.subCategories)), unicodeInfo.classFlags, unicodeInfo.cardinality };
        }
        else if (factory2 != nullptr && factory2->getClassInfo2 (i, &info2) == kResultOk)
        {
            description = { classId (info2.cid), field (info2.category), field (info2.name),
                            field (info2.vendor), field (info2.version), field (info2.sdkVersion),
                            splitSubCategories (field (info2.subCategories)), info2.classFlags, info2.cardinality };
        }
        else if (factory.getClassInfo (i, &info) == kResultOk)
        {
            description.cid = classId (info.cid);
            description.category = field (info.category);
            description.name = field (info.name);
            description.cardinality = info.cardinality;
        }
        else
        {
            // A class that no version describes is left out, so the result can hold fewer entries
            // than `countClasses` reports.
            continue;
        }

        classes.push_back (description);
    }

    if (factory3 != nullptr)
        factory3->release();

    if (factory2 != nullptr)
        factory2->release();

    return classes;
}

// Builds the JSON text by hand, in a fixed key order and indentation, with every string passed
// through jsonString.
std::string describe (const std::string& moduleName, const std::string& moduleVersion,
                      const PFactoryInfo& factoryInfo, const std::vector<ClassDescription>& classes)
{
    // Turns each factory flag bit into a JSON literal.
    const auto flag = [&factoryInfo] (int32 bit) { return (factoryInfo.flags & bit) != 0 ? "true" : "false"; };

    std::string out;
    out += "{\n";
    out += "  \"Name\": " + jsonString (moduleName) + ",\n";
    out += "  \"Version\": " + jsonString (moduleVersion) + ",\n";
    out += "  \"Factory Info\": {\n";
    out += "    \"Vendor\": " + jsonString (field (factoryInfo.vendor)) + ",\n";
    out += "    \"URL\": " + jsonString (field (factoryInfo.url)) + ",\n";
    out += "    \"E-Mail\": " + jsonString (field (factoryInfo.email)) + ",\n";
    out += "    \"Flags\": {\n";
    out += std::string ("      \"Unicode\": ") + flag (PFactoryInfo::kUnicode) + ",\n";
    out += std::string ("      \"Classes Discardable\": ") + flag (PFactoryInfo::kClassesDiscardable) + ",\n";
    out += std::string ("      \"Component Non Discardable\": ") + flag (PFactoryInfo::kComponentNonDiscardable) + "\n";
    out += "    }\n";
    out += "  },\n";
    // "Compatibility" here and each class's "Snapshots" are always written as empty arrays.
    out += "  \"Compatibility\": [],\n";
    out += "  \"Classes\": [";

    for (size_t i = 0; i < classes.size(); ++i)
    {
        const auto& c = classes[i];
        std::string subCategories;

        for (size_t s = 0; s < c.subCategories.size(); ++s)
            subCategories += (s == 0 ? "" : ", ") + jsonString (c.subCategories[s]);

        // A comma goes before every class but the first, so the array carries no trailing comma.
        out += i == 0 ? "\n" : ",\n";
        out += "    {\n";
        out += "      \"CID\": " + jsonString (c.cid) + ",\n";
        out += "      \"Category\": " + jsonString (c.category) + ",\n";
        out += "      \"Name\": " + jsonString (c.name) + ",\n";
        out += "      \"Vendor\": " + jsonString (c.vendor) + ",\n";
        out += "      \"Version\": " + jsonString (c.version) + ",\n";
        out += "      \"SDKVersion\": " + jsonString (c.sdkVersion) + ",\n";
        out += "      \"Sub Categories\": [" + subCategories + "],\n";
        out += "      \"Class Flags\": " + std::to_string (c.flags) + ",\n";
        out += "      \"Cardinality\": " + std::to_string (c.cardinality) + ",\n";
        out += "      \"Snapshots\": []\n";
        out += "    }";
    }

    // An empty list closes on the same line as "[", giving "[]".
    out += classes.empty() ? "]\n" : "\n  ]\n";
    out += "}\n";
    return out;
}
} // namespace

// Exits with 2 for wrong arguments, 1 for any load, factory or write failure, and 0 only after the
// file is written.
int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf (stderr, "usage: %s <module file> <module name> <module version> <output json file>\n", argv[0]);
        return 2;
    }

    const std::string modulePath = argv[1], outputPath = argv[4];
    std::string json;

    {
        // Kept in its own block so the module's exit call runs and the library is freed before the
        // output file is opened.
        LoadedModule module (modulePath);

        if (module.handle == nullptr || ! module.entered)
        {
            std::fprintf (stderr, "error: cannot load the VST3 module %s\n", modulePath.c_str());
            return 1;
        }

        // A module without GetPluginFactory is handled the same way as one whose factory call
        // returns null.
        auto* getFactory = reinterpret_cast<GetFactoryFunction> (module.find ("GetPluginFactory"));
        auto* factory = getFactory != nullptr ? getFactory() : nullptr;

        if (factory == nullptr)
        {
            std::fprintf (stderr, "error: %s has no plug-in factory\n", modulePath.c_str());
            return 1;
        }

        PFactoryInfo factoryInfo {};
        // The result is recorded rather than acted on at once, so that the classes are still read
        // before the factory is released.
        const auto hasInfo = factory->getFactoryInfo (&factoryInfo) == kResultOk;
        const auto classes = readClasses (*factory);
        // Released while the library is still loaded, since the destructor of `module` at the end
        // of the block unloads it.
        factory->release();

        // Nothing is written when the factory gives no info or no classes, so a previous output
        // file is left as it was.
        if (! hasInfo || classes.empty())
        {
            std::fprintf (stderr, "error: the factory of %s describes no classes\n", modulePath.c_str());
            return 1;
        }

        json = describe (argv[2], argv[3], factoryInfo, classes);
    }

    // Binary mode keeps "\n" unchanged on Windows, and `trunc` replaces any earlier content.
    std::ofstream out (outputPath, std::ios::binary | std::ios::trunc);
    out << json;
    out.close();

    // Checked after close, so a failure that shows only while the buffer is flushed is still
    // reported.
    if (! out)
    {
        std::fprintf (stderr, "error: cannot write %s\n", outputPath.c_str());
        return 1;
    }

    return 0;
}
