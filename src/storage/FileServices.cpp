/*
 * Hands out the installed services or, while none are set, one shared instance that answers with
 * the base class defaults.
 */
#include "storage/FileServices.h"

namespace vdkstorage {

namespace {
const TFileServices* gServices = nullptr;
} // namespace

const TFileServices& FileServices()
{
    static const TFileServices defaults;
    return gServices ? *gServices : defaults;
}

const TFileServices* SetFileServices(const TFileServices* services)
{
    const TFileServices* previous = gServices;
    gServices = services;
    return previous;
}

} // namespace vdkstorage
