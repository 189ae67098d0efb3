#pragma once
// The build's version text: build date as YYYYMMDD, a hyphen, the short git revision.
namespace glimm {
extern const char* const version;
}
