// The product knob on real parameters: drags, resets, wheel and key runs and typed values as host
// gestures, the coordination between the knob and its readout, captions, texts and layout.
#include "KnobTestSupport.h"
