/*
 * Checks each policy row's key against the events that row lists.
 */
#include "keypolicy.h"

TEST(KeyPolicy, EachKeyIsWhatTheTableSays)
{
    for (const policyrow& r : policy::rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(eventlist(eventsof(r.key)), r.events);
    }
}
