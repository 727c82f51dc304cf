/*
 * Defines the single linkState; ResetLinkState assigns a default-constructed LinkState.
 */
#include "sensor_link/link_state.h"

LinkState linkState;

void ResetLinkState()
{
    linkState = LinkState{};
}
