#pragma once

namespace velmira {

// A temporary file with no name, open for reading and writing, that is gone
// once closed: in $TMPDIR, else /tmp. Throws EFCreateError.
int OpenAnonymousFile();

}  // namespace velmira
