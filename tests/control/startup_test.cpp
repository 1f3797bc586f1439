// Start-up and leaving: the display check, the driver check, the Q key.
#include <gtest/gtest.h>

#include "support/program_run.h"

using testing_support::kMainScreenUs;
using testing_support::ms;
using testing_support::ProgramRun;

TEST(Startup, QuitsOnQWithStatusZero) {
    ProgramRun run;
    run.host().type_at(kMainScreenUs, "q");
    EXPECT_EQ(run.run(), 0);
    EXPECT_FALSE(run.host().stopped_by_time_limit());
}
