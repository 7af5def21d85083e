// Where a letter the embedded faces lack is found on this system.
#include "ui_kit/glass/SystemFallbackFaces.h"

#include "ui_kit/glass/FallbackTypeface.h"

#if JUCE_LINUX || JUCE_BSD
 #include <fontconfig/fontconfig.h>
#endif

#include <vector>

namespace atrium5::glass
{

namespace
{
#if ! (JUCE_LINUX || JUCE_BSD)
    // Only the platforms without fontconfig pass these style names to juce::Font.
    juce::String styleName (bool bold) { return bold ? "Bold" : "Regular"; }
#endif

#if JUCE_LINUX || JUCE_BSD
    // family and style let JUCE look the face up by name; path and index locate the face within
    // its file, where index 0 is a file's first face.
    struct FontFile
    {
        juce::String family, style, path;
        int index = 0;
    };

    // fontconfig's preference order for a sans-serif face of the weight, kept to faces that map the letter.
    std::vector<FontFile> fontconfigFilesFor (juce::juce_wchar character, bool bold)
    {
        std::vector<FontFile> files;

        // If fontconfig cannot start, the list is empty and findInstalled returns null.
        if (FcInit() == FcFalse)
            return files;

        auto* pattern = FcPatternCreate();
        auto* wanted = FcCharSetCreate();
        FcCharSetAddChar (wanted, (FcChar32) character);
        FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));
        FcPatternAddInteger (pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
        FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
        FcCharSetDestroy (wanted);
        // Configuration and default substitutions expand the sans-serif alias and fill in defaults
        // before sorting, as fontconfig requires before a match or sort.
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);

        FcResult result = FcResultNoMatch;

        // With trimming off the whole sorted set comes back, so each candidate is checked below
        // for the letter itself.
        if (auto* sorted = FcFontSort (nullptr, pattern, FcFalse, nullptr, &result))
        {
            // At most six usable files are kept per letter, which bounds how many faces one lookup
            // may create.
            constexpr size_t maxFiles = 6;

            for (int i = 0; i < sorted->nfont && files.size() < maxFiles; ++i)
            {
                auto* font = sorted->fonts[i];
                FcCharSet* charset = nullptr;
                FcChar8* file = nullptr;
                FcChar8* family = nullptr;
                FcChar8* style = nullptr;
                int index = 0;

                if (FcPatternGetCharSet (font, FC_CHARSET, 0, &charset) != FcResultMatch
                    || FcCharSetHasChar (charset, (FcChar32) character) == FcFalse
                    || FcPatternGetString (font, FC_FILE, 0, &file) != FcResultMatch)
                    continue;

                // Family, style and index are optional: a missing family or style becomes an empty
                // string and the index stays 0.
                FcPatternGetString (font, FC_FAMILY, 0, &family);
                FcPatternGetString (font, FC_STYLE, 0, &style);
                FcPatternGetInteger (font, FC_INDEX, 0, &index);

                const auto text = [] (const FcChar8* s) { return s != nullptr ? juce::String::fromUTF8 ((const char*) s) : juce::String(); };
                files.push_back ({ text (family), text (style), text (file), index });
            }

            FcFontSetDestroy (sorted);
        }

        FcPatternDestroy (pattern);
        return files;
    }
#endif

#if JUCE_WINDOWS
    // The faces Windows draws its own interface with, by the scripts they serve; the first one that has
    // the letter wins.
    const char* const windowsUiFaces[] = {
        "Segoe UI",        "Microsoft YaHei UI", "Microsoft YaHei", "Yu Gothic UI",    "Meiryo UI",
        "Malgun Gothic",   "Microsoft JhengHei UI", "Nirmala UI",    "Leelawadee UI",   "Ebrima",
        "Gadugi",          "Segoe UI Symbol",    "Segoe UI Historic", "Segoe UI Emoji", "Tahoma",
        "Arial Unicode MS", "SimSun",            "MS Gothic",
    };
#endif
} // namespace

// A null result is stored too, so a face that cannot be created is not attempted again under the
// same key.
template <typename Create>
juce::Typeface::Ptr SystemFallbackFaces::cached (const juce::String& key, Create&& create)
{
    if (const auto found = faces.find (key); found != faces.end())
        return found->second;

    juce::Typeface::Ptr face = create();
    faces.emplace (key, face);
    return face;
}

juce::Typeface::Ptr SystemFallbackFaces::find (juce::juce_wchar character, bool bold)
{
    // The lock covers the whole search, so two callers never change the faces map at once.
    const juce::ScopedLock scope (lock);
    return findInstalled (character, bold);
}

#if JUCE_LINUX || JUCE_BSD
juce::Typeface::Ptr SystemFallbackFaces::findInstalled (juce::juce_wchar character, bool bold)
{
    // Candidates are tried in fontconfig's order, and the first face that really draws the letter
    // is returned.
    for (const auto& file : fontconfigFilesFor (character, bold))
    {
        // JUCE's own list knows the family when the file is one it scans (not a .ttc collection); a
        // collection's first face can still be read from the file itself.
        const auto byName = cached ("name:" + file.family + "/" + file.style, [&]
        {
            return juce::Typeface::createSystemTypefaceFor (juce::Font (file.family, file.style, 12.0f));
        });

        if (byName != nullptr && FallbackTypeface::hasGlyphFor (*byName, character))
            return byName;

        // A face beyond the first in a collection is skipped, since loading the file would give
        // its first face, not the matching one.
        if (file.index != 0)
            continue;

        const auto byFile = cached ("file:" + file.path, [&]() -> juce::Typeface::Ptr
        {
            // Files over 64 MiB are not read; the null result is cached under the path.
            constexpr juce::int64 maxFontFileBytes = 64 * 1024 * 1024;
            const juce::File fontFile (file.path);
            juce::MemoryBlock data;

            if (fontFile.getSize() > maxFontFileBytes || ! fontFile.loadFileAsData (data) || data.isEmpty())
                return nullptr;

            return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        });

        if (byFile != nullptr && FallbackTypeface::hasGlyphFor (*byFile, character))
            return byFile;
    }

    return nullptr;
}
#elif JUCE_WINDOWS
juce::Typeface::Ptr SystemFallbackFaces::findInstalled (juce::juce_wchar character, bool bold)
{
    const auto style = styleName (bold);
    juce::StringArray tried;

    // Names are recorded in tried so that the second pass does not create these faces again.
    for (const auto* name : windowsUiFaces)
    {
        tried.add (name);
        const auto face = cached (juce::String (name) + "/" + style, [&]
        {
            return juce::Typeface::createSystemTypefaceFor (juce::Font (name, style, 12.0f));
        });

        if (face != nullptr && FallbackTypeface::hasGlyphFor (*face, character))
            return face;
    }

    // Any other installed family, kept only when it has the letter: this runs once per letter that none
    // of the interface faces has.
    for (const auto& name : juce::Font::findAllTypefaceNames())
    {
        if (name.startsWithChar ('@') || tried.contains (name))
            continue;

        const auto key = name + "/" + style;

        // A face kept from an earlier letter is reused; one that lacks this letter is passed over
        // without being recreated.
        if (const auto found = faces.find (key); found != faces.end())
        {
            if (found->second != nullptr && FallbackTypeface::hasGlyphFor (*found->second, character))
                return found->second;

            continue;
        }

        // The UI faces share this key form, but tried already excludes them here, so the only
        // entries under these keys are faces that had some earlier letter.
        const auto face = juce::Typeface::createSystemTypefaceFor (juce::Font (name, style, 12.0f));

        if (face != nullptr && FallbackTypeface::hasGlyphFor (*face, character))
        {
            faces.emplace (key, face);
            return face;
        }
    }

    return nullptr;
}
#else
juce::Typeface::Ptr SystemFallbackFaces::findInstalled (juce::juce_wchar character, bool bold)
{
    // Elsewhere there is one candidate per weight, the default sans-serif face, keyed by style
    // name alone; it is returned only when it draws the letter.
    const auto face = cached (styleName (bold), [&]
    {
        return juce::Typeface::createSystemTypefaceFor (
            juce::Font (juce::Font::getDefaultSansSerifFontName(), styleName (bold), 12.0f));
    });

    return face != nullptr && FallbackTypeface::hasGlyphFor (*face, character) ? face : nullptr;
}
#endif

} // namespace atrium5::glass
