// The second translation unit of the headers program: it includes every
// installed header too, so that anything a header defines that is not inline
// would be defined twice and the link fail.
#include "every_header.h"

const IID& CommonInterfaceIdOfSecondUnit() { return IID_IPhCommonRK; }

LONG IncrementInSecondUnit(LONG volatile* count) { return InterlockedIncrement(count); }
