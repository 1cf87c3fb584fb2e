/*
 * Keeps a borrowed pointer to the current wind zone list, falling back to a static empty one so
 * that GetWindZoneList never dereferences null.
 */
#include "Modules/ParticleSystem/Modules/WindZoneList.h"

namespace
{
class EmptyWindZoneList final : public WindZoneList
{
public:
    size_t GetCount() const override { return 0; }
    void GetZone(size_t, WindZoneSample&) const override {}
};

const EmptyWindZoneList s_EmptyList;
const WindZoneList* s_List = &s_EmptyList;
} // namespace

void SetWindZoneList(const WindZoneList* list)
{
    s_List = list != nullptr ? list : &s_EmptyList;
}

const WindZoneList& GetWindZoneList()
{
    return *s_List;
}
