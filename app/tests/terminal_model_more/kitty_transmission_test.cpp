// The size cap of a chunked kitty transmission.
#include <gtest/gtest.h>

#include "features/feature_flag.h"
#include "terminal/model/ansi/base64.h"
#include "terminal/model/kitty/kitty_image.h"
#include "terminal_model_more/model_fixture.h"

namespace kivo::terminal::model {
namespace {

using kivo_core::features::FeatureFlag;

class KittyTransmission : public ModelFixture {
protected:
    KittyTransmission() { kivo_core::features::set_enabled(FeatureFlag::KittyImages, true); }
    ~KittyTransmission() override { kivo_core::features::set_enabled(FeatureFlag::KittyImages, false); }
    // Straight to the model: the processor caps each string, not their sum.
    void command(std::string_view control, std::string_view base64) {
        model_->kitty_graphics_command(writer_, std::string(control) + ";" + std::string(base64));
    }
};

TEST_F(KittyTransmission, EndlessChunksAreDroppedAndTheNextTransmissionWorks) {
    const std::string chunk(8 * 1024 * 1024, 'A');
    std::uint64_t sent = 0;
    command("a=T,f=24,s=2,v=2,i=5,m=1", chunk);
    for (sent = chunk.size(); sent <= kitty::kMaxTransmissionBytes; sent += chunk.size()) command("m=1", chunk);
    EXPECT_NE(log_.text().find("Dropped a kitty image transmission longer than"), std::string::npos);
    // Continuations are still swallowed until the last chunk: none starts a transmission of its own.
    command("a=T,f=24,s=2,v=2,i=6,m=1", chunk);
    command("m=0", "AAAA");
    EXPECT_EQ(writer_.replies(), "");
    EXPECT_TRUE(events_of<terminal_event::ImageReceived>().empty());
    EXPECT_TRUE(model_->kitty_images().empty());

    command("a=T,f=24,s=2,v=2,i=7,m=1", ansi::base64_encode(std::string(6, 'x')));
    command("m=0", ansi::base64_encode(std::string(6, 'y')));
    EXPECT_EQ(events_of<terminal_event::ImageReceived>().size(), 1u);
    EXPECT_TRUE(model_->kitty_images().contains(7));
    EXPECT_NE(writer_.replies().find("i=7;OK"), std::string::npos);
}

}  // namespace
}  // namespace kivo::terminal::model
