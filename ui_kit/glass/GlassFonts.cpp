// Fonts from the typefaces embedded in the binary (the sans-serif family shipped in resources/).
#include "ui_kit/glass/GlassFonts.h"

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
            : regular (load (KorvaloBinaryData::DejaVuSans_ttf, KorvaloBinaryData::DejaVuSans_ttfSize)),
              bold (load (KorvaloBinaryData::DejaVuSansBold_ttf, KorvaloBinaryData::DejaVuSansBold_ttfSize))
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

        juce::Typeface::Ptr regular, bold;
    };

    JUCE_IMPLEMENT_SINGLETON (EmbeddedTypefaces)
}

juce::Font makeFont (float height, bool bold)
{
    const auto typeface = EmbeddedTypefaces::getInstance()->get (bold);

    if (typeface == nullptr)
        return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);

    return juce::Font (typeface).withHeight (height);
}

} // namespace atrium5::glass
