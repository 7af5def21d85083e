// The built VST3 bundle loaded through JUCE's own VST3 hosting, as a host would: its instance,
// parameters by name and an open window.
#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace hosttest
{
// The bundle is scanned once per suite and its description shared by every test, each of which
// creates its own instance.
class Vst3Host : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, KORVALO_VST3_BUNDLE);
        // Exactly one plug-in type is expected in the bundle.
        ASSERT_EQ (found.size(), 1) << "no plug-in found in " << KORVALO_VST3_BUNDLE;
        // Copied out because the array owns its entries and goes away when this function returns.
        description = std::make_unique<juce::PluginDescription> (*found[0]);
    }

    static void TearDownTestSuite() { description.reset(); }

    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::VST3PluginFormat format;
        juce::String error;
        auto instance = format.createInstanceFromDescription (*description, sampleRate, blockSize, error);
        // A failure is reported but the null instance is still returned, so callers check it
        // themselves.
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        // The first parameter whose name, cut to 100 characters, matches; null if none does.
        for (auto* p : instance.getParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }

    // Sets a parameter as a host would from a typed value.
    static void setText (juce::AudioPluginInstance& instance, const juce::String& name, const juce::String& text)
    {
        auto* parameter = findParameter (instance, name);
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValueNotifyingHost (parameter->getValueForText (text));
        // Reading the text back checks the round trip, so the text given must be exactly the
        // parameter's own display form.
        ASSERT_EQ (parameter->getCurrentValueAsText(), text) << name;
    }

    static std::unique_ptr<juce::AudioProcessorEditor> openWindow (juce::AudioPluginInstance& instance)
    {
        // Null when the plug-in makes no editor; the returned pointer owns the window.
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());

        if (editor != nullptr)
        {
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
            // The message loop runs so the window is actually created and shown before the test
            // goes on.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        }

        return editor;
    }

    static void closeWindow (std::unique_ptr<juce::AudioProcessorEditor>& editor)
    {
        editor.reset();
        // The editor goes first, then the loop runs briefly to handle what closing it posted.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    // Reset in TearDownTestSuite, so no description outlives the suite.
    static inline std::unique_ptr<juce::PluginDescription> description;
};
} // namespace hosttest
