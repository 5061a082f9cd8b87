// Owning wrappers for libcurl handles.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace lumaro {

// unique_ptr skips the deleter for a null handle, so a failed curl_easy_init needs no special
// care.
struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
// Does not detach easy handles; the owner must remove them from the multi handle first.
struct CurlMultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
// Frees the whole chain, so only its head may be owned.
struct CurlSlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

using UniqueCurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using UniqueCurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;
using UniqueCurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;
using UniqueCurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

}  // namespace lumaro
