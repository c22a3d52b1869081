// The plugin's buffered-fix text, as `drainBufferedLocations` hands it over, through
// NativeLocation into a recording ride: several drains per input, some fixes also delivered by
// event, and frames between them.

#include "android_location/testing/simulated_device.h"
#include "fuzz/ride_rig.h"

using namespace kelvaro;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::start_application(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    SimulatedKelvaroLocation plugin;
    fuzz::RideRig rig(plugin);
    rig.recorder.start();
    while (in.remaining_bytes() > 0) {
        if (in.ConsumeIntegralInRange(0, 7) == 0) {
            SimulatedFix fix;
            fix.id = fuzz::text_from(in, 6);
            fix.latitude = in.ConsumeFloatingPoint<double>();
            fix.longitude = in.ConsumeFloatingPoint<double>();
            if (in.ConsumeBool()) fix.accuracy_m = in.ConsumeFloatingPoint<double>();
            plugin.deliver(fix);
        } else {
            const std::string text = in.ConsumeRandomLengthString(4096);
            plugin.set_buffer_text(QString::fromUtf8(text.data(), qsizetype(text.size())));
            rig.location().on_foreground();
        }
        rig.clock.advance_ms(1000);
        rig.recorder.on_frame(1.0);
        if (in.ConsumeIntegralInRange(0, 15) == 0) rig.recorder.toggle_pause();
    }
    rig.recorder.finish();
    rig.check();
    return 0;
}
