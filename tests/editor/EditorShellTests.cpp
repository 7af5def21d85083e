// The editor window as a host opens it: its size and resize limits, where every part lands at the
// sizes a host may give it, the order of its children, the hidden start of the opening reveal, value
// entries closed when the window is hidden or deleted, repeated opening with audio running, and
// screenshots of the whole window.
#include "DisplayTestSupport.h"
#include "EditorTestSupport.h"

#include "editor/PluginEditor.h"
#include "ui_kit/DrawnText.h"
#include "ui_kit/glass/GlassPalette.h"

#include <atomic>
#include <thread>

namespace
{
using Rect = juce::Rectangle<int>;
namespace palette = atrium5::glass::palette;
using editortest::pumpFor;
using editortest::pumpUntil;
using editortest::stripControls;
using editortest::stripKnobs;
using editortest::writeSnapshot;

using editortest::colourDistance;

const kittest::DrawnRun* findRun (const std::vector<kittest::DrawnRun>& runs, const juce::String& text)
{
    // Kerned titles come back with a space between letters.
    for (const auto& r : runs)
        if (r.text.removeCharacters (" ") == text.removeCharacters (" "))
            return &r;

    return nullptr;
}

} // namespace

class EditorShell : public editortest::EditorFixture
{
protected:
    void SetUp() override { editor = openEditor(); }

    void TearDown() override
    {
        juce::ModifierKeys::currentModifiers = {};
        closeEditor (editor);
    }

    // As a wrapper closes the window: the processor lets go of the editor before it is deleted.
    void closeEditor (std::unique_ptr<KorvaloAudioProcessorEditor>& e)
    {
        if (e != nullptr)
            processor.editorBeingDeleted (e.get());

        e.reset();
    }

    std::unique_ptr<KorvaloAudioProcessorEditor> openEditor()
    {
        auto* created = dynamic_cast<KorvaloAudioProcessorEditor*> (processor.createEditorIfNeeded());
        EXPECT_NE (created, nullptr);
        return std::unique_ptr<KorvaloAudioProcessorEditor> (created);
    }

    void showOnDesktop (KorvaloAudioProcessorEditor& e)
    {
        putOnDesktop (e, juce::ComponentPeer::windowIsTemporary);
        pumpUntil ([&] { return e.isShowing(); });
    }

    void finishReveal()
    {
        editor->entrance.state = EntranceAnimation::idle;
        editor->applyEntranceAnimation();
    }

    // The groups of the reveal, as a person sees them rise in.
    std::vector<juce::Component*> header()
    {
        return { &editor->presetBox, &editor->slotAButton, &editor->slotBButton, &editor->copyButton,
                 &editor->undoButton, &editor->redoButton, &editor->linkAllButton, &editor->optionsButton };
    }

    std::vector<juce::Component*> bandBar()
    {
        std::vector<juce::Component*> group { &editor->floatingBar };
        for (auto& strip : editor->bandStrips)
            for (auto* c : stripControls (strip))
                if (c != nullptr)
                    group.push_back (c);
        return group;
    }

    std::vector<juce::Component*> lowerRows()
    {
        std::vector<juce::Component*> group { &editor->compButton };
        for (juce::Component* c : { (juce::Component*) editor->inDriveKnob.get(), (juce::Component*) editor->outExciterKnob.get(),
                                    (juce::Component*) editor->harmModeSelector.get(), (juce::Component*) editor->osSelector.get(),
                                    (juce::Component*) editor->lookaheadKnob.get(), (juce::Component*) editor->mixKnob.get(),
                                    (juce::Component*) editor->outputKnob.get() })
            if (c != nullptr)
                group.push_back (c);
        return group;
    }

    std::unique_ptr<KorvaloAudioProcessorEditor> editor;
};

//==============================================================================
TEST_F (EditorShell, OpensAt1120x800ResizableBetweenItsLimits)
{
    EXPECT_EQ (editor->getWidth(), 1120);
    EXPECT_EQ (editor->getHeight(), 800);
    EXPECT_TRUE (editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 924);
    EXPECT_EQ (constrainer->getMinimumHeight(), 660);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1680);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1200);

    // Both ways a person resizes: the corner drags and the host's frame asks through the constrainer.
    EXPECT_TRUE (std::any_of (editor->getChildren().begin(), editor->getChildren().end(),
                              [] (auto* c) { return dynamic_cast<juce::ResizableCornerComponent*> (c) != nullptr; }));

    for (auto [wanted, expected] : { std::pair { Rect (0, 0, 500, 300), Rect (0, 0, 924, 660) },
                                     std::pair { Rect (0, 0, 3000, 2000), Rect (0, 0, 1680, 1200) },
                                     std::pair { Rect (0, 0, 1300, 900), Rect (0, 0, 1300, 900) } })
    {
        editor->setBoundsConstrained (wanted);
        EXPECT_EQ (editor->getLocalBounds(), expected) << wanted.toString();
    }

    EXPECT_EQ (editor->getTitle(), "Korvalo");
    EXPECT_EQ (editor->getDescription(), "6-band multiband compressor with a dual-stage Harmonics Engine");
    EXPECT_EQ (editor->selectedBand, 0);
    EXPECT_TRUE (editor->getWantsKeyboardFocus());
}

TEST_F (EditorShell, MainAreasAtEverySizeAHostMayGive)
{
    struct Case
    {
        int w, h;
        Rect headerArea, display, harmonicsArea, outputRowArea, bandBarArea, inputMeter, outputMeter, floatingBar;
    };

    // s = 1; the largest size (1.35, before clamping 1.5); the smallest (0.825); a host forcing a
    // window below the limits (0.5 clamped to 0.72).
    const Case cases[] = {
        { 1120, 800, { 0, 0, 1120, 46 }, { 0, 46, 1120, 572 }, { 0, 618, 1120, 134 }, { 0, 752, 1120, 48 },
          { 14, 458, 1092, 152 }, { 8, 54, 36, 384 }, { 1076, 54, 36, 384 }, { -12, 432, 1144, 204 } },
        { 1680, 1200, { 0, 0, 1680, 62 }, { 0, 62, 1680, 892 }, { 0, 954, 1680, 181 }, { 0, 1135, 1680, 65 },
          { 19, 738, 1642, 205 }, { 11, 73, 49, 638 }, { 1620, 73, 49, 638 }, { -7, 712, 1694, 257 } },
        { 924, 660, { 0, 0, 924, 38 }, { 0, 38, 924, 471 }, { 0, 509, 924, 111 }, { 0, 620, 924, 40 },
          { 12, 377, 900, 125 }, { 7, 45, 30, 316 }, { 887, 45, 30, 316 }, { -14, 351, 952, 177 } },
        { 600, 400, { 0, 0, 600, 33 }, { 0, 33, 600, 236 }, { 0, 269, 600, 96 }, { 0, 365, 600, 35 },
          { 10, 154, 580, 109 }, { 6, 39, 26, 101 }, { 568, 39, 26, 101 }, { -16, 128, 632, 161 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        editor->setSize (c.w, c.h);

        EXPECT_EQ (editor->headerArea, c.headerArea);
        EXPECT_EQ (editor->display.getBounds(), c.display);
        EXPECT_EQ (editor->harmonicsArea, c.harmonicsArea);
        EXPECT_EQ (editor->outputRowArea, c.outputRowArea);
        EXPECT_EQ (editor->bandBarArea, c.bandBarArea);
        EXPECT_EQ (editor->inputMeter.getBounds(), c.inputMeter);
        EXPECT_EQ (editor->outputMeter.getBounds(), c.outputMeter);
        EXPECT_EQ (editor->floatingBar.getBounds(), c.floatingBar);
        EXPECT_EQ (editor->updateNotice.getBounds(), Rect (0, 0, c.w, c.h));
        EXPECT_EQ (editor->backdrop.bounds, Rect (0, 0, c.w, c.h));
        EXPECT_TRUE (editor->backdrop.currentImage.isValid());
        EXPECT_EQ (editor->backdrop.currentImage.getBounds(), Rect (0, 0, c.w, c.h));

        // The plot leaves the meters' strips and the band bar free.
        const auto s = juce::jlimit (0.72f, 1.35f, juce::jmin ((float) c.h / 800.0f, (float) c.w / 1120.0f));
        EXPECT_EQ (editor->display.plotMarginLeft, juce::roundToInt (52 * s));
        EXPECT_EQ (editor->display.plotMarginRight, juce::roundToInt (52 * s));
        EXPECT_EQ (editor->display.plotMarginBottom, juce::roundToInt (152 * s) + juce::roundToInt (14 * s));

        for (auto* knob : { editor->inDriveKnob.get(), editor->mixKnob.get() })
            if (knob != nullptr)
            {
                EXPECT_FLOAT_EQ (knob->getScale(), (float) juce::roundToInt (100 * s) / 100.0f);
            }
    }
}

TEST_F (EditorShell, EveryControlInItsPlaceAt1120x800)
{
    // Header row, laid out from the right.
    EXPECT_EQ (editor->optionsButton.getBounds(), Rect (1074, 11, 30, 24));
    EXPECT_EQ (editor->linkAllButton.getBounds(), Rect (980, 9, 86, 28));
    EXPECT_EQ (editor->redoButton.getBounds(), Rect (908, 9, 62, 28));
    EXPECT_EQ (editor->undoButton.getBounds(), Rect (840, 9, 62, 28));
    EXPECT_EQ (editor->copyButton.getBounds(), Rect (766, 9, 60, 28));
    EXPECT_EQ (editor->slotBButton.getBounds(), Rect (722, 9, 38, 28));
    EXPECT_EQ (editor->slotAButton.getBounds(), Rect (680, 9, 38, 28));
    EXPECT_EQ (editor->presetBox.getBounds(), Rect (501, 9, 165, 28));

    // The update chip stays in the header, clear of the preset box.
    const auto chip = editor->updateNotice.getChip().getBounds();
    EXPECT_TRUE (editor->headerArea.contains (chip)) << chip.toString();
    EXPECT_LE (chip.getRight(), editor->presetBox.getX());

    // Harmonics row: heading strip on top, controls below it, the flow strip in between.
    EXPECT_EQ (editor->compButton.getBounds(), Rect (506, 680, 62, 28));
    EXPECT_EQ (editor->flowArea, Rect (594, 644, 338, 101));
    EXPECT_EQ (editor->outputLabelArea, Rect (282, 757, 426, 38));

    const std::pair<juce::Component*, Rect> globals[] = {
        { editor->inDriveKnob.get(), { 16, 644, 146, 101 } },   { editor->harmModeSelector.get(), { 178, 670, 172, 48 } },
        { editor->osSelector.get(), { 364, 670, 128, 48 } },    { editor->outExciterKnob.get(), { 958, 644, 146, 101 } },
        { editor->lookaheadKnob.get(), { 16, 757, 240, 38 } },  { editor->mixKnob.get(), { 734, 757, 180, 38 } },
        { editor->outputKnob.get(), { 924, 757, 180, 38 } },
    };

    for (const auto& [control, expected] : globals)
        if (control != nullptr)
        {
            EXPECT_EQ (control->getBounds(), expected) << control->getName();
        }

    // Band bar of the shown band: status line, ON / SOLO / MUTE, the eight knobs, DETECT and MODE.
    EXPECT_EQ (editor->bandStatusArea, Rect (34, 465, 847, 22));

    for (int band = 0; band < 6; ++band)
    {
        editor->selectBand (band);
        auto& strip = editor->bandStrips[band];
        SCOPED_TRACE (band);

        const std::pair<juce::Component*, Rect> placed[] = {
            { strip.onButton.get(), { 908, 466, 50, 20 } },       { strip.soloButton.get(), { 964, 466, 58, 20 } },
            { strip.muteButton.get(), { 1028, 466, 58, 20 } },    { strip.detectSelector.get(), { 941, 491, 65, 110 } },
            { strip.modeSelector.get(), { 1016, 491, 65, 110 } },
        };

        for (const auto& [control, expected] : placed)
            if (control != nullptr)
            {
                EXPECT_EQ (control->getBounds(), expected);
            }

        const auto knobs = stripKnobs (strip);
        for (size_t i = 0; i < knobs.size(); ++i)
            if (knobs[i] != nullptr)
            {
                EXPECT_EQ (knobs[i]->getBounds(), Rect (37 + 112 * (int) i, 489, 112, 114)) << i;
            }
    }
}

TEST_F (EditorShell, NarrowWindowsSqueezeTheLeftOfTheHeaderAndDropWhatNoLongerFits)
{
    // 300 x 400 at scale 0.72: everything right of B keeps its width; B shrinks, A and the preset box vanish.
    editor->setSize (300, 400);
    EXPECT_EQ (editor->optionsButton.getBounds(), Rect (266, 8, 22, 17));
    EXPECT_EQ (editor->linkAllButton.getWidth(), 62);
    EXPECT_EQ (editor->copyButton.getWidth(), 43);
    EXPECT_EQ (editor->slotBButton.getBounds(), Rect (13, 6, 27, 21));
    EXPECT_EQ (editor->slotAButton.getWidth(), 0);
    EXPECT_EQ (editor->presetBox.getWidth(), 0);

    // Too narrow for the flow strip, the output label and the band status line.
    EXPECT_LE (editor->flowArea.getWidth(), 150);
    EXPECT_LE (editor->outputLabelArea.getWidth(), 150);
    editor->setSize (150, 400);
    EXPECT_LT (editor->bandStatusArea.getWidth(), 1);

    // Painting such a window draws none of them and trips nothing.
    finishReveal();
    const auto runs = kittest::drawnText (*editor);
    EXPECT_EQ (findRun (runs, "OUTPUT STAGE"), nullptr);
    EXPECT_EQ (findRun (runs, "SUM"), nullptr);
}

TEST_F (EditorShell, ChildrenLieBackToFrontInBuildOrder)
{
    std::vector<juce::Component*> expected { &editor->display, &editor->inputMeter, &editor->outputMeter,
                                             &editor->floatingBar };
    for (auto* c : header())
        expected.push_back (c);

    for (auto& strip : editor->bandStrips)
        for (auto* c : stripControls (strip))
            expected.push_back (c);

    for (juce::Component* c : { (juce::Component*) editor->inDriveKnob.get(), (juce::Component*) editor->outExciterKnob.get(),
                                (juce::Component*) editor->lookaheadKnob.get(), (juce::Component*) editor->mixKnob.get(),
                                (juce::Component*) editor->outputKnob.get(), (juce::Component*) editor->harmModeSelector.get(),
                                (juce::Component*) editor->osSelector.get(), (juce::Component*) &editor->compButton })
        expected.push_back (c);

    expected.push_back (&editor->statusLine);
    expected.push_back (&editor->updateNotice);

    // Everything built is a child, in this order; the tooltip window and the resize corner are JUCE's own.
    for (auto* c : expected)
    {
        ASSERT_NE (c, nullptr);
        EXPECT_EQ (c->getParentComponent(), editor.get()) << c->getName() << " " << c->getTitle();
    }

    std::vector<juce::Component*> actual;
    for (auto* c : editor->getChildren())
        if (dynamic_cast<juce::TooltipWindow*> (c) == nullptr && dynamic_cast<juce::ResizableCornerComponent*> (c) == nullptr)
            actual.push_back (c);

    EXPECT_EQ (actual, expected);

    // The parts this window always has, whoever builds the rest.
    for (auto* c : std::initializer_list<juce::Component*> { &editor->display, &editor->inputMeter, &editor->outputMeter,
                                                              &editor->floatingBar, &editor->updateNotice })
        EXPECT_EQ (c->getParentComponent(), editor.get());

    EXPECT_EQ (actual.back(), &editor->updateNotice);
    // The meters paint straight into the window: they repaint only when their drawing changes, so a
    // cached copy would only be one more image to render and copy.
    EXPECT_EQ (editor->inputMeter.getCachedComponentImage(), nullptr);
    EXPECT_EQ (editor->outputMeter.getCachedComponentImage(), nullptr);
    EXPECT_NE (editor->floatingBar.getCachedComponentImage(), nullptr);

    bool barTakesClicks = true, childrenTakeClicks = true;
    editor->floatingBar.getInterceptsMouseClicks (barTakesClicks, childrenTakeClicks);
    EXPECT_FALSE (barTakesClicks);
    EXPECT_FALSE (childrenTakeClicks);

    // The status line's layer lies over the band bar but lets every click through to it.
    editor->statusLine.getInterceptsMouseClicks (barTakesClicks, childrenTakeClicks);
    EXPECT_FALSE (barTakesClicks);
    EXPECT_EQ (editor->statusLine.getBounds(), editor->getLocalBounds());
}

TEST_F (EditorShell, EveryGroupStartsHiddenAndRisesInTurn)
{
    const std::vector<std::vector<juce::Component*>> groups { header(), { &editor->inputMeter, &editor->outputMeter },
                                                              bandBar(), lowerRows() };
    auto offsetOf = [] (juce::Component* c) { return c->getTransform().getTranslationY(); };

    // Armed by the constructor: nothing shows before the first frame.
    EXPECT_EQ (editor->entrance.state, EntranceAnimation::armed);
    EXPECT_EQ (editor->entrance.groupCount, 4);

    for (const auto& group : groups)
        for (auto* c : group)
        {
            EXPECT_EQ (c->getAlpha(), 0.0f) << c->getName();
            EXPECT_FLOAT_EQ (offsetOf (c), 8.0f) << c->getName();
        }

    EXPECT_FLOAT_EQ (offsetOf (&editor->display), 8.0f);
    EXPECT_EQ (editor->display.getAlpha(), 1.0f);
    EXPECT_EQ (editor->display.revealLevel, 0.0f);

    // 100 ms in: the header is on its way, the lower rows (120 ms later) have not begun.
    editor->entrance.state = EntranceAnimation::running;
    editor->entrance.elapsedMs = 100.0f;
    editor->applyEntranceAnimation();

    for (int k = 0; k < 4; ++k)
        for (auto* c : groups[(size_t) k])
        {
            const auto expectedAlpha = (float) juce::roundToInt (editor->entrance.groupAlpha (k) * 255.0f) / 255.0f;
            EXPECT_NEAR (c->getAlpha(), expectedAlpha, 1.0e-6f) << k << " " << c->getName();
            EXPECT_NEAR (offsetOf (c), editor->entrance.groupOffset (k), 1.0e-4f) << k;
        }

    EXPECT_GT (editor->presetBox.getAlpha(), 0.5f);
    EXPECT_EQ (editor->compButton.getAlpha(), 0.0f);
    EXPECT_NEAR (offsetOf (&editor->display), editor->entrance.groupOffset (1), 1.0e-4f);

    // Done: everything in place, the transforms gone rather than left at zero.
    finishReveal();

    for (const auto& group : groups)
        for (auto* c : group)
        {
            EXPECT_EQ (c->getAlpha(), 1.0f);
            EXPECT_TRUE (c->getTransform().isIdentity());
        }

    EXPECT_TRUE (editor->display.getTransform().isIdentity());
    EXPECT_EQ (editor->display.revealLevel, 1.0f);
}

TEST_F (EditorShell, ArmedWindowPaintsOnlyItsBackgroundAndHidesNoPartOnceRevealed)
{
    showOnDesktop (*editor);
    editor->entrance.state = EntranceAnimation::armed;
    editor->applyEntranceAnimation();

    const auto hidden = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    writeSnapshot (hidden, "editor-armed.png");

    // The display keeps its opacity and fades its own drawing; it only sits 8 px low. Everything
    // else, the resize corner aside, is the plain window colour.
    const auto displayArea = editor->display.getBounds().translated (0, 8);
    EXPECT_EQ (editor->display.getBoundsInParent(), displayArea);
    int drawn = 0;

    for (int y = 0; y < hidden.getHeight(); ++y)
        for (int x = 0; x < hidden.getWidth(); ++x)
            if (! (x >= 1120 - 18 && y >= 800 - 18) && ! displayArea.contains (x, y)
                && colourDistance (hidden.getPixelAt (x, y), juce::Colour (0xff050608)) > 6)
                ++drawn;

    EXPECT_EQ (drawn, 0);

    finishReveal();
    const auto shown = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    EXPECT_GT (colourDistance (shown.getPixelAt (560, 700), hidden.getPixelAt (560, 700)), 0);
}

TEST_F (EditorShell, HeaderTitleHarmonicsAndOutputTextsAtTheirPlaces)
{
    finishReveal();
    editor->harmonicsStatusText = "AUDIBLE  2X";
    juce::Image image;
    const auto runs = kittest::drawnText (*editor, &image);

    // The logo is 22 px high at the header's text edge; the title starts 14 px after it.
    const auto& logo = KorvaloAudioProcessorEditor::loadHeaderLogo();
    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getWidth(), 394);
    EXPECT_EQ (logo.getHeight(), 96);
    EXPECT_TRUE (logo.hasAlphaChannel());

    const auto* title = findRun (runs, "KORVALO");
    ASSERT_NE (title, nullptr);
    EXPECT_NEAR (title->position.x, 16.0f + 394.0f * 22.0f / 96.0f + 14.0f, 0.6f);
    EXPECT_NEAR (title->font.getHeight(), 10.0f, 0.01f);
    EXPECT_LT (title->position.y, 46.0f);

    // The update chip (shown only when a newer release is known) keeps clear of the title's letters.
    for (auto width : { 1120, 924 })
    {
        editor->setSize (width, 800);
        const auto titleRuns = kittest::drawnText (*editor);
        const auto* titleRun = findRun (titleRuns, "KORVALO");
        ASSERT_NE (titleRun, nullptr);
        const auto chip = editor->updateNotice.getChip().getBounds();
        EXPECT_GE ((float) chip.getX(), titleRun->position.x + titleRun->font.getStringWidthFloat ("KORVALO")) << width;
        EXPECT_LE (chip.getRight(), editor->presetBox.getX()) << width;
        EXPECT_GT (chip.getWidth(), 0) << width;
    }

    // Drawn logo pixels: the first of its bars, red, at the left of the header.
    const auto bar = image.getPixelAt (19, 27);
    EXPECT_GT ((int) bar.getRed() - (int) bar.getGreen(), 80) << bar.toDisplayString (true);

    const auto* heading = findRun (runs, "HARMONICS ENGINE");
    ASSERT_NE (heading, nullptr);
    EXPECT_NEAR (heading->position.x, 16.0f, 0.6f);
    EXPECT_GT (heading->position.y, 618.0f);
    EXPECT_LT (heading->position.y, 646.0f);

    const auto* status = findRun (runs, "AUDIBLE  2X");
    ASSERT_NE (status, nullptr);
    EXPECT_GT (status->position.x, 900.0f); // right-aligned in the heading strip
    EXPECT_EQ (status->colour.getARGB() & 0xffffffu, palette::textFaint & 0xffffffu);

    const auto* output = findRun (runs, "OUTPUT STAGE");
    ASSERT_NE (output, nullptr);
    EXPECT_GT (output->position.x, 282.0f + (426.0f - 124.0f) / 2.0f - 1.0f);
    EXPECT_LT (output->position.y, 800.0f);
    EXPECT_GT (output->position.y, 757.0f);

    for (auto text : { "6 BANDS COMPRESS", "SUM" })
    {
        const auto* label = findRun (runs, text);
        ASSERT_NE (label, nullptr) << text;
        EXPECT_LT (label->position.y, 644.0f + 101.0f / 2.0f + 6.0f) << text; // above the flow line
        EXPECT_GT (label->position.x, 594.0f) << text;
    }
}

TEST_F (EditorShell, HarmonicsRowImageFollowsThePhysicalPixelScale)
{
    finishReveal();

    // One image pixel per screen pixel: a 2x screen gets a 2x image.
    for (auto [scale, width, height] : { std::tuple { 2.0f, 2240, 268 }, std::tuple { 1.0f, 1120, 134 },
                                         std::tuple { 1.5f, 1680, 201 } })
    {
        editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
        EXPECT_FALSE (editor->harmonicsBackdropDirty);
        EXPECT_FLOAT_EQ (editor->harmonicsBackdropScale, scale);
        EXPECT_EQ (editor->harmonicsBackdrop.getWidth(), width) << scale;
        EXPECT_EQ (editor->harmonicsBackdrop.getHeight(), height) << scale;
        EXPECT_EQ (editor->harmonicsBackdrop.getFormat(), juce::Image::RGB);
    }

    // A new layout renders it again on the next paint.
    editor->setSize (1000, 700);
    EXPECT_TRUE (editor->harmonicsBackdropDirty);
    editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (editor->harmonicsBackdrop.getBounds(), Rect (0, 0, 1000, editor->harmonicsArea.getHeight()));
}

TEST_F (EditorShell, ClosingValueEntriesOnAFreshWindowAndWhenItIsHidden)
{
    EXPECT_TRUE (editor->closeValueEntries());

    showOnDesktop (*editor);
    auto* knob = editor->bandStrips[0].thresholdKnob.get();
    editor->display.openEntry (2);
    ASSERT_NE (editor->display.entries[2], nullptr);
    ASSERT_TRUE (editor->display.entries[2]->isEditing());

    if (knob != nullptr)
    {
        knob->readout.beginEditing();
        ASSERT_TRUE (knob->readout.isEditing());
    }

    editor->setVisible (false);

    EXPECT_FALSE (editor->display.entries[2]->isEditing());
    EXPECT_FALSE (editor->display.entries[2]->isVisible());
    if (knob != nullptr)
    {
        EXPECT_FALSE (knob->readout.isEditing());
    }

    // Showing the window again reopens nothing.
    editor->setVisible (true);
    pumpFor (50);
    EXPECT_FALSE (editor->display.entries[2]->isEditing());
    if (knob != nullptr)
    {
        EXPECT_FALSE (knob->readout.isEditing());
    }

    EXPECT_TRUE (editor->closeValueEntries());

    // Knobs that were never built are skipped (attachments go before their buttons).
    for (auto& strip : editor->bandStrips)
    {
        strip.onAttachment.reset();
        strip.soloAttachment.reset();
        strip.muteAttachment.reset();
        strip = BandStrip();
    }

    for (auto* knob : { &editor->inDriveKnob, &editor->outExciterKnob, &editor->lookaheadKnob, &editor->mixKnob, &editor->outputKnob })
        knob->reset();

    EXPECT_TRUE (editor->closeValueEntries());
}

TEST_F (EditorShell, DeletingTheWindowWithEntriesOpenLeavesNoGestureOpen)
{
    // Every gesture has to end while the window is still whole, before its first control (the
    // OUTPUT knob, or the band bar's panel while no knobs exist) is destroyed.
    struct EndWatch final : public juce::AudioProcessorListener
    {
        explicit EndWatch (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
        ~EndWatch() override { processor.removeListener (this); }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override
        {
            endsWithWindowWhole += firstToGo != nullptr ? 1 : 0;
        }

        juce::AudioProcessor& processor;
        juce::Component::SafePointer<juce::Component> firstToGo;
        int endsWithWindowWhole = 0;
    };

    displaytest::HostLog host (processor);
    EndWatch watch (processor);
    watch.firstToGo = editor->outputKnob != nullptr ? (juce::Component*) editor->outputKnob.get() : &editor->floatingBar;
    showOnDesktop (*editor);

    // Knob value boxes in the middle of a wheel run, and the display's frequency box with a typed-in
    // change on its way (opened last: a THRESHOLD box that opens closes the display's box).
    if (auto* knob = editor->bandStrips[0].thresholdKnob.get())
    {
        knob->readout.beginEditing();
        knob->readout.getCoalescer().setValue (-24.0f);
        ASSERT_TRUE (knob->readout.getCoalescer().isGestureOpen());
    }

    if (auto* knob = editor->mixKnob.get())
        knob->readout.getCoalescer().setValue (0.5f);

    editor->display.openEntry (1);
    editor->display.entries[1]->getCoalescer().setValue (250.0f);
    ASSERT_TRUE (editor->display.entries[1]->getCoalescer().isGestureOpen());

    ASSERT_GT (host.totalBegins(), host.totalEnds());
    const auto open = host.totalBegins() - host.totalEnds();

    closeEditor (editor);

    EXPECT_EQ (host.begins, host.ends);
    EXPECT_EQ (watch.endsWithWindowWhole, open);
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}

TEST_F (EditorShell, OpeningAndClosingWhileAudioRunsLeaksAndAssertsNothing)
{
    closeEditor (editor);

    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (3);

        while (running.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));

            {
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }

            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
    });

    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE (round);
        auto e = openEditor();
        ASSERT_NE (e, nullptr);
        EXPECT_EQ (processor.getActiveEditor(), e.get());

        showOnDesktop (*e);
        const auto before = blocks.load();
        pumpUntil ([&] { return blocks.load() > before + 20; });

        if (round % 2 == 1)
        {
            e->display.openEntry (round % 5);
            if (auto* knob = e->bandStrips[0].ratioKnob.get())
                knob->readout.beginEditing();
        }

        if (round == 3)
            e->setSize (924, 660);

        closeEditor (e);
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
        pumpFor (20);
    }

    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 100);
}

TEST_F (EditorShell, ScreenshotsAtTheDefaultAndTheSmallestSize)
{
    showOnDesktop (*editor);
    finishReveal();

    for (auto [w, h] : { std::pair { 1120, 800 }, std::pair { 924, 660 } })
    {
        editor->setSize (w, h);
        finishReveal();
        pumpFor (150);
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        writeSnapshot (image, "editor-" + juce::String (w) + "x" + juce::String (h) + ".png");

        // The harmonics row's top edge line; the flow strip's line in the accent colour; the band
        // bar's panel in the sheet colour at its left end, where no control lies.
        const auto rowTop = image.getPixelAt (w / 2, editor->harmonicsArea.getY());
        const auto belowTop = image.getPixelAt (w / 2, editor->harmonicsArea.getY() + 4);
        EXPECT_GT (colourDistance (rowTop, belowTop), 6) << w;

        const auto flow = editor->flowArea;
        const auto line = image.getPixelAt (flow.getX() + flow.getWidth() / 5, (int) (flow.getY() + flow.getHeight() / 2.0f + 6.0f));
        EXPECT_GT ((int) line.getRed() - (int) line.getBlue(), 40) << line.toDisplayString (true);

        const auto panel = image.getPixelAt (editor->bandBarArea.getX() + 6, editor->bandBarArea.getCentreY());
        EXPECT_LT (colourDistance (panel, juce::Colour (palette::sheet)), 24) << panel.toDisplayString (true);
    }
}
