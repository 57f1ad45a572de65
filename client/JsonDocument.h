// The test that decides whether a service answer counts: is the body a JSON
// document to a lenient reader?
#pragma once

#include <string>

// True when the body parses as one JSON document: comments are allowed, a
// bare number, string, true, false or null is a document, and anything after
// the first complete value is ignored (so "403 Forbidden" passes while an
// HTML page does not). Nesting deeper than a fixed limit counts as not JSON,
// so hostile input cannot exhaust a worker thread's stack. Never throws.
bool IsJsonDocument(const std::string& body) noexcept;
