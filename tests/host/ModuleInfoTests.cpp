// The bundle's moduleinfo.json, which hosts read instead of loading the module, says what the
// module's own factory says: the same classes, by id, name and category, and the product's name,
// version and vendor. Class ids are read back as hosts read them, through the SDK's own FUID, whose
// text form differs between Windows (a COM GUID's fields) and elsewhere (the bytes in order).
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ipluginbase.h>

#include <map>
#include <set>
#include <string>

namespace
{
using namespace Steinberg;

// The factory's class id as its sixteen bytes.
std::string bytesOf (const TUID cid)
{
    // Built with an explicit length so the sixteen bytes are kept as they are, zeros included;
    // both the factory's ids and the ids parsed from the JSON become map keys this way, so they
    // compare by bytes and not by either platform's text form.
    return std::string (cid, sizeof (TUID));
}

struct FactoryClass
{
    // sdkText is the id as the SDK's FUID writes it on this platform, kept to compare with the
    // JSON's text character for character.
    juce::String category, name, sdkText;
};

// Loads the module as a host does and lists what its factory reports.
std::map<std::string, FactoryClass> classesOfTheModule (juce::String& vendor)
{
    std::map<std::string, FactoryClass> classes;
    juce::DynamicLibrary module;

    // An empty map on failure, which the test then reports through its check for two classes.
    if (! module.open (KORVALO_VST3_MODULE))
        return classes;

   #if JUCE_WINDOWS
    using Entry = bool (PLUGIN_API*)();
    // On Windows the entry and exit points take no argument; elsewhere the entry point is given
    // the library's native handle.
    const char* entryName = "InitDll";
    const char* exitName = "ExitDll";
   #else
    using Entry = bool (PLUGIN_API*) (void*);
    const char* entryName = "ModuleEntry";
    const char* exitName = "ModuleExit";
   #endif

    // If the entry point is missing, the factory is still asked for.
    if (auto* entry = reinterpret_cast<Entry> (module.getFunction (entryName)))
    {
       #if JUCE_WINDOWS
        entry();
       #else
        entry (module.getNativeHandle());
       #endif
    }

    using GetFactory = IPluginFactory* (PLUGIN_API*)();

    if (auto* getFactory = reinterpret_cast<GetFactory> (module.getFunction ("GetPluginFactory")))
    {
        if (auto* factory = getFactory())
        {
            PFactoryInfo info {};
            factory->getFactoryInfo (&info);
            // The vendor goes back through the reference parameter, so the test can compare it
            // with the JSON's factory vendor.
            vendor = info.vendor;

            for (int32 i = 0; i < factory->countClasses(); ++i)
            {
                PClassInfo classInfo {};

                if (factory->getClassInfo (i, &classInfo) == kResultOk)
                {
                    char8 text[40] {};
                    FUID::fromTUID (classInfo.cid).toString (text);
                    // Keyed by raw bytes, so two classes with one id would leave a single entry
                    // and fail the count of two.
                    classes[bytesOf (classInfo.cid)] = { classInfo.category, juce::String::fromUTF8 (classInfo.name), text };
                }
            }

            // The factory is released before the module's exit function runs.
            factory->release();
        }
    }

    // Cast to a call with no argument on every platform.
    if (auto* exit = reinterpret_cast<bool (PLUGIN_API*)()> (module.getFunction (exitName)))
        exit();

    return classes;
}
} // namespace

TEST (ModuleInfo, DescribesExactlyTheClassesTheModuleFactoryReports)
{
    // The path is given with forward slashes; they become this platform's separator before the
    // file is looked for.
    const auto file = juce::File (juce::String (KORVALO_VST3_MODULEINFO).replaceCharacter ('/', juce::File::getSeparatorChar()));
    ASSERT_TRUE (file.existsAsFile()) << "no " << file.getFullPathName();
    const auto info = juce::JSON::parse (file.loadFileAsString());
    ASSERT_TRUE (info.isObject()) << "not JSON: " << file.getFullPathName();

    juce::String vendor;
    const auto classes = classesOfTheModule (vendor);
    // Exactly two classes; none means the module or its factory did not load.
    ASSERT_EQ (classes.size(), 2u) << "the module's factory did not load";

    EXPECT_EQ (info["Name"].toString(), KORVALO_PRODUCT_NAME);
    EXPECT_EQ (info["Version"].toString(), KORVALO_VERSION);
    EXPECT_EQ (info["Factory Info"]["Vendor"].toString(), vendor);
    EXPECT_EQ (info["Factory Info"]["Vendor"].toString(), KORVALO_MAKER_NAME);
    EXPECT_TRUE ((bool) info["Factory Info"]["Flags"]["Unicode"]);
    EXPECT_TRUE (info["Compatibility"].isArray());

    const auto* described = info["Classes"].getArray();
    ASSERT_NE (described, nullptr);
    // Equal counts together with the duplicate check below make each factory class described
    // exactly once.
    ASSERT_EQ ((size_t) described->size(), classes.size());

    std::set<std::string> seen;

    for (const auto& c : *described)
    {
        const auto cid = c["CID"].toString();
        SCOPED_TRACE (cid.toStdString());
        FUID parsed;
        // Parsed as a host parses it, then looked up by bytes: text written in the other
        // platform's form gives other bytes and is not found.
        ASSERT_TRUE (parsed.fromString (cid.toRawUTF8())) << "not a class id";
        const auto found = classes.find (bytesOf (parsed.toTUID()));
        ASSERT_TRUE (found != classes.end()) << "the module has no class " << cid;
        // Beyond naming the same bytes, the text must be exactly what the SDK writes here.
        EXPECT_EQ (cid, found->second.sdkText);
        EXPECT_TRUE (seen.insert (found->first).second) << "described twice";
        EXPECT_EQ (c["Name"].toString(), found->second.name);
        EXPECT_EQ (c["Category"].toString(), found->second.category);
        EXPECT_EQ (c["Vendor"].toString(), KORVALO_MAKER_NAME);
        EXPECT_EQ (c["Version"].toString(), KORVALO_VERSION);
        EXPECT_TRUE (c["SDKVersion"].toString().startsWith ("VST 3"));
        EXPECT_EQ ((int) c["Cardinality"], 0x7fffffff);
        EXPECT_TRUE (c["Snapshots"].isArray());

        const auto* subCategories = c["Sub Categories"].getArray();
        ASSERT_NE (subCategories, nullptr);
        juce::StringArray names;

        for (const auto& name : *subCategories)
            names.add (name.toString());

        // Joined in order, so the sub categories must also come in this order.
        EXPECT_EQ (names.joinIntoString ("|"), "Fx|Dynamics");
    }
}
