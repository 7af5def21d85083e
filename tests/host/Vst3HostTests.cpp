// What a VST3 host sees of the built bundle: loaded through JUCE's own VST3 hosting.
#include "Vst3Host.h"

using hosttest::Vst3Host;

TEST_F (Vst3Host, DescribesTheProduct)
{
    EXPECT_EQ (description->name, "Korvalo");
    EXPECT_EQ (description->manufacturerName, "Morlen Audio");
    EXPECT_EQ (description->version, "2.1.12");
    EXPECT_EQ (description->pluginFormatName, "VST3");
    EXPECT_FALSE (description->isInstrument);
    EXPECT_EQ (description->numInputChannels, 2);
    EXPECT_EQ (description->numOutputChannels, 2);
}

TEST_F (Vst3Host, BusesAndMidi)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    juce::AudioProcessor::BusesLayout monoToStereo;
    monoToStereo.inputBuses.add (mono);
    monoToStereo.outputBuses.add (stereo);
    EXPECT_TRUE (instance->checkBusesLayoutSupported (monoToStereo));

    juce::AudioProcessor::BusesLayout monoToMono;
    monoToMono.inputBuses.add (mono);
    monoToMono.outputBuses.add (mono);
    EXPECT_TRUE (instance->checkBusesLayoutSupported (monoToMono));

    juce::AudioProcessor::BusesLayout stereoToMono;
    stereoToMono.inputBuses.add (stereo);
    stereoToMono.outputBuses.add (mono);
    EXPECT_FALSE (instance->checkBusesLayoutSupported (stereoToMono));
}

TEST_F (Vst3Host, ParametersWithNamesAndDefaultTexts)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto& params = instance->getParameters();
    // The wrapper adds its own "Bypass" and, because there are six programs, a program-change parameter.
    ASSERT_EQ (params.size(), 94);

    EXPECT_EQ (params[0]->getName (100), "Harmonics In");
    EXPECT_EQ (params[7]->getName (100), "Output");
    EXPECT_EQ (params[9]->getName (100), "Xover 1");
    EXPECT_EQ (params[14]->getName (100), "Threshold 1");
    EXPECT_EQ (params[24]->getName (100), "Band 1 On");
    EXPECT_EQ (params[91]->getName (100), "Mute 6");
    EXPECT_EQ (params[92]->getName (100), "Bypass");
    EXPECT_EQ (params[93]->getNumSteps(), 6) << "one step per factory program";

    const std::pair<const char*, const char*> defaultTexts[] = {
        { "Harmonics In Mode", "Detector Only" },
        { "Harmonics OS", "Off" },
        { "Harmonics Comp", "On" },
        { "Low Latency", "Off" },
        { "Detector 3", "Peak" },
        { "Mode 6", "Down" },
        { "Band 2 On", "On" },
        { "Solo 4", "Off" },
        { "Mute 5", "Off" },
    };

    for (const auto& [name, text] : defaultTexts)
    {
        auto* param = findParameter (*instance, name);
        ASSERT_NE (param, nullptr) << name;
        EXPECT_EQ (param->getCurrentValueAsText(), text) << name;
    }

    // Every one of the processor's parameters, in host order, with its name and default text.
    std::vector<std::pair<juce::String, juce::String>> all = {
        { "Harmonics In", "0.000" }, { "Harmonics In Mode", "Detector Only" }, { "Harmonics OS", "Off" },
        { "Harmonics Comp", "On" }, { "Low Latency", "Off" }, { "Harmonics Out", "0.000" }, { "Mix", "1.00" },
        { "Output", "0.0" }, { "Lookahead", "0.0" }, { "Xover 1", "120" }, { "Xover 2", "350" },
        { "Xover 3", "1000" }, { "Xover 4", "3500" }, { "Xover 5", "10000" },
    };

    for (int band = 1; band <= 6; ++band)
    {
        const auto n = juce::String (band);
        const std::pair<juce::String, juce::String> bandRows[] = {
            { "Threshold " + n, "-18.0" }, { "Ratio " + n, "4.00" }, { "Knee " + n, "0.0" }, { "Attack " + n, "10.0" },
            { "Release " + n, "120" }, { "Makeup " + n, "0.0" }, { "Range " + n, "60.0" }, { "Mode " + n, "Down" },
            { "Detector " + n, "Peak" }, { "Det HPF " + n, "0" }, { "Band " + n + " On", "On" }, { "Solo " + n, "Off" },
            { "Mute " + n, "Off" },
        };
        all.insert (all.end(), std::begin (bandRows), std::end (bandRows));
    }

    ASSERT_EQ (all.size(), 92u);

    for (int i = 0; i < 92; ++i)
    {
        EXPECT_EQ (params[i]->getName (100), all[(size_t) i].first) << "index " << i;
        EXPECT_EQ (params[i]->getCurrentValueAsText(), all[(size_t) i].second) << all[(size_t) i].first;
        EXPECT_TRUE (params[i]->isAutomatable()) << all[(size_t) i].first;
    }

    // The switches are two-step parameters whose text follows the value.
    auto* lowLatency = findParameter (*instance, "Low Latency");
    lowLatency->setValueNotifyingHost (1.0f);
    EXPECT_EQ (lowLatency->getCurrentValueAsText(), "On");
    EXPECT_EQ (lowLatency->getNumSteps(), 2);
}

TEST_F (Vst3Host, ProcessesBlocksAtAKnownGain)
{
    // Mix 0 leaves only the dry path: the output is the input times the output trim of -6 dB.
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);
    setText (*instance, "Mix", "0.00");
    setText (*instance, "Output", "-6.0");

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto gain = std::pow (10.0f, -6.0f / 20.0f);
    int checked = 0;

    for (int block = 0; block < 8; ++block)
    {
        for (int i = 0; i < 512; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, (ch == 0 ? 0.25f : -0.5f) * std::sin (0.05f * (float) (block * 512 + i)));

        const juce::AudioBuffer<float> input (buffer);
        instance->processBlock (buffer, midi);

        // Past the 20 ms ramps that a new instance starts with.
        if (block < 2)
            continue;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i, ++checked)
                ASSERT_NEAR (buffer.getSample (ch, i), gain * input.getSample (ch, i), 1.0e-6f) << "block " << block << ", sample " << i;
    }

    EXPECT_EQ (checked, 6 * 2 * 512);
    EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.12f);
    instance->releaseResources();
}

TEST_F (Vst3Host, ReportedLatencyIsTheMeasuredDelay)
{
    struct Case
    {
        const char* lookahead;
        const char* harmonicsMode;
        const char* oversampling;
        int lookaheadSamples;
        bool addsOversampler;
    };

    const Case cases[] = {
        { "0.0", "Detector Only", "Off", 0, false },
        { "5.0", "Detector Only", "4x", 240, false },
        { "2.5", "Audible Pre-Sat", "4x", 120, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "lookahead " << c.lookahead << ", " << c.harmonicsMode << ", OS " << c.oversampling);
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (48000.0, 512);

        // On Linux the plug-in's messages, the latency report among them, run on the host's thread
        // once its window has handed the plug-in the host's run loop, as a host with the window open.
        auto window = openWindow (*instance);
        ASSERT_NE (window, nullptr);
        setText (*instance, "Mix", "0.00");
        setText (*instance, "Lookahead", c.lookahead);
        setText (*instance, "Harmonics In Mode", c.harmonicsMode);
        setText (*instance, "Harmonics OS", c.oversampling);

        // The plug-in finds its new latency in a block and tells the host from the message thread.
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int block = 0; block < 4; ++block)
        {
            buffer.clear();
            instance->processBlock (buffer, midi);
        }

        // The delay an impulse takes through the dry path.
        int found = -1, at = 0;

        for (int block = 0; block < 4 && found < 0; ++block, at += 512)
        {
            buffer.clear();

            if (block == 0)
                buffer.setSample (0, 10, 1.0f), buffer.setSample (1, 10, 1.0f);

            instance->processBlock (buffer, midi);

            for (int i = 0; i < 512 && found < 0; ++i)
                if (std::abs (buffer.getSample (0, i)) > 0.5f)
                    found = at + i - 10;
        }

        if (c.addsOversampler)
            EXPECT_GT (found, c.lookaheadSamples);
        else
            EXPECT_EQ (found, c.lookaheadSamples);

        // The report comes on the message thread whenever it comes (a timer there looks for it): it
        // is waited for, however busy the machine.
        const auto end = juce::Time::getMillisecondCounter() + 20000;

        while (instance->getLatencySamples() != found && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        EXPECT_EQ (instance->getLatencySamples(), found) << "the reported latency is the measured delay";
        instance->releaseResources();
        closeWindow (window);
    }
}

TEST_F (Vst3Host, PublishesTheSixFactoryProgramsByName)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const char* names[] = { "Default", "Vocal De-Ess", "Bass Tightener", "Mastering Gentle", "Presence Control", "Pumpy Multi" };
    ASSERT_EQ (instance->getNumPrograms(), 6);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (instance->getProgramName (i), names[i]);

    // Selecting a program through the host applies its values inside the plug-in. JUCE's hosting side
    // caches parameter values and is not told of changes made during its own program change, so the
    // values are read back through a state round trip, which makes it fetch them again.
    findParameter (*instance, "Xover 1")->setValueNotifyingHost (0.9f);
    instance->setCurrentProgram (3);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (instance->getCurrentProgram(), 3);

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    instance->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (findParameter (*instance, "Threshold 4")->getCurrentValueAsText(), "-22.0");
    EXPECT_EQ (findParameter (*instance, "Detector 6")->getCurrentValueAsText(), "RMS");
    EXPECT_EQ (findParameter (*instance, "Xover 1")->getCurrentValueAsText(), "120") << "back to its default";
}

TEST_F (Vst3Host, StateSavedByOneInstanceRestoresInAnother)
{
    auto first = createInstance();
    ASSERT_NE (first, nullptr);

    const std::pair<const char*, float> edits[] = {
        { "Threshold 2", 0.25f }, { "Ratio 5", 0.8f }, { "Mix", 0.3f }, { "Xover 3", 0.6f },
        { "Mode 4", 1.0f }, { "Band 6 On", 0.0f }, { "Harmonics OS", 1.0f },
    };

    for (const auto& [name, value] : edits)
        findParameter (*first, name)->setValueNotifyingHost (value);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    juce::MemoryBlock state;
    first->getStateInformation (state);

    auto second = createInstance();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());

    // The processor's own 92 parameters; the wrapper's "Bypass" and program parameters follow them.
    for (int i = 0; i < 92; ++i)
    {
        const auto* expected = first->getParameters()[i];
        const auto* restored = second->getParameters()[i];
        EXPECT_EQ (restored->getCurrentValueAsText(), expected->getCurrentValueAsText()) << expected->getName (100);
    }

    EXPECT_EQ (findParameter (*second, "Mode 4")->getCurrentValueAsText(), "Up");
    EXPECT_EQ (findParameter (*second, "Band 6 On")->getCurrentValueAsText(), "Off");
    EXPECT_EQ (findParameter (*second, "Harmonics OS")->getCurrentValueAsText(), "4x");
    EXPECT_NE (findParameter (*second, "Threshold 2")->getCurrentValueAsText(), "-18.0");
}

TEST_F (Vst3Host, OpensTheWindowAtItsSizeAndClosesIt)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());
    instance->prepareToPlay (48000.0, 512);

    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

        EXPECT_EQ (editor->getWidth(), 1120);
        EXPECT_EQ (editor->getHeight(), 800);

        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    instance->releaseResources();
}
