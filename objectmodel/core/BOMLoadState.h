// Whether a document or file is being loaded on the calling thread (objects built by a load are
// filled before anyone can observe them).
#pragma once

bool BOMLoadUnderWay();
