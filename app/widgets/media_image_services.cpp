#include "widgets/media_image_services.h"

namespace veyra {

MediaImageServices &MediaImageServices::process()
{
    static MediaImageServices services;
    return services;
}

} // namespace veyra
