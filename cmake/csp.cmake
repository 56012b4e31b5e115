# The content security policy of the start document and of every served
# document. The managed service's origin comes from LUMENO_API_BASE_URL (its
# own scheme, so a loopback service on another port works too); the loopback
# origins on port 8080 let a developer run the service locally.
if(NOT LUMENO_API_BASE_URL MATCHES "^([A-Za-z][A-Za-z0-9+.-]*)://([^/?#]+)")
  message(FATAL_ERROR "LUMENO_API_BASE_URL is not an absolute URL: ${LUMENO_API_BASE_URL}")
endif()
string(TOLOWER "${CMAKE_MATCH_1}" LUMENO_SERVICE_SCHEME)
set(LUMENO_SERVICE_AUTHORITY "${CMAKE_MATCH_2}")
# The event channel speaks WebSocket to the same host: http → ws, https → wss.
string(REGEX REPLACE "^http" "ws" LUMENO_EVENTS_SCHEME "${LUMENO_SERVICE_SCHEME}")
string(JOIN " " LUMENO_CONNECT_SOURCES
  "'self'"
  "http://localhost:8080" "http://127.0.0.1:8080"
  "${LUMENO_SERVICE_SCHEME}://${LUMENO_SERVICE_AUTHORITY}" "https:"
  "ws://localhost:8080" "ws://127.0.0.1:8080"
  "${LUMENO_EVENTS_SCHEME}://${LUMENO_SERVICE_AUTHORITY}" "wss:")
string(JOIN "; " LUMENO_CSP
  "default-src 'self'"
  "connect-src ${LUMENO_CONNECT_SOURCES}"
  "img-src 'self' data:"
  "style-src 'self' 'unsafe-inline'"
  "script-src 'self'")
