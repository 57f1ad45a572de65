// The resource that carries the payload manifest inside Install.exe: shared by
// Install.rc and the code that reads it, so that the two cannot drift apart.
#pragma once

#define TAVRIN_PAYLOAD_MANIFEST_RESOURCE 201
