/*
 * Defines linkVariant; ResetLinkVariant restores every member's default initialiser.
 */
#include "sensor_link/link_variant.h"

LinkVariant linkVariant;

void ResetLinkVariant()
{
    linkVariant = LinkVariant{};
}
