// Fonts from the typefaces embedded in the binary (the sans-serif family shipped in resources/), with
// the system's faces standing in for the letters those lack.
#include "ui_kit/glass/GlassFonts.h"

#include "ui_kit/glass/FallbackTypeface.h"
#include "ui_kit/glass/SystemFallbackFaces.h"

#include <KorvaloBinaryData.h>

namespace atrium5::glass
{

namespace
{
    // Loaded on first use and released when JUCE shuts down, before the glyph caches they own
    // would outlive JUCE's leak checks.
    class EmbeddedTypefaces final : public juce::DeletedAtShutdown
    {
    public:
        EmbeddedTypefaces()
            : systemFaces (std::make_shared<SystemFallbackFaces>()),
              regular (withFallback (load (KorvaloBinaryData::DejaVuSans_ttf, KorvaloBinaryData::DejaVuSans_ttfSize), false)),
              bold (withFallback (load (KorvaloBinaryData::DejaVuSansBold_ttf, KorvaloBinaryData::DejaVuSansBold_ttfSize), true))
        {
        }

        ~EmbeddedTypefaces() override { clearSingletonInstance(); }

        const juce::Typeface::Ptr& get (bool isBold) const { return isBold ? bold : regular; }

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (EmbeddedTypefaces)

    private:
        static juce::Typeface::Ptr load (const char* data, int size)
        {
            return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        }

        juce::Typeface::Ptr withFallback (juce::Typeface::Ptr embedded, bool isBold) const
        {
            if (embedded == nullptr)
                return nullptr;

            // Fonts made from these may outlive this object, so the finder shares the system faces.
            return new FallbackTypeface (std::move (embedded),
                                         [faces = systemFaces, isBold] (juce::juce_wchar c) { return faces->find (c, isBold); });
        }

        std::shared_ptr<SystemFallbackFaces> systemFaces;
        juce::Typeface::Ptr regular, bold;
    };

    JUCE_IMPLEMENT_SINGLETON (EmbeddedTypefaces)
}

juce::Typeface::Ptr kitTypeface (bool bold)
{
    return EmbeddedTypefaces::getInstance()->get (bold);
}

juce::Font makeFont (float height, bool bold)
{
    const auto typeface = kitTypeface (bold);

    if (typeface == nullptr)
        return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);

    return juce::Font (typeface).withHeight (height);
}

bool isKitFamily (const juce::String& typefaceName)
{
    if (typefaceName == juce::Font::getDefaultSansSerifFontName())
        return true;

    const auto typeface = kitTypeface (false);
    return typeface != nullptr && typefaceName == typeface->getName();
}

juce::Font withKitTypeface (const juce::Font& font)
{
    const auto typeface = kitTypeface (font.isBold());

    if (typeface == nullptr || ! isKitFamily (font.getTypefaceName()))
        return font;

    return juce::Font (typeface)
        .withHeight (font.getHeight())
        .withHorizontalScale (font.getHorizontalScale())
        .withExtraKerningFactor (font.getExtraKerningFactor());
}

} // namespace atrium5::glass
