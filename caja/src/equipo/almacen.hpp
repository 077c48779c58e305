#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "caja/src/equipo/equipo.hpp"
#include "comun/url/url.hpp"

namespace caja::equipo {

// The origin's part of the storage names: nombre_indexeddb without ".indexeddb.leveldb".
std::string base_indexeddb(const comun::Url& url);

// Where the browser keeps an origin's IndexedDB in the profile of the browser data folder.
// WebKit lays it out as EBWebView/databases/indexeddb/v1/<scheme>_<host>_<port>/, one sub-folder
// per database, the folder's name being the base above; it keeps no separate blob folder.
std::filesystem::path carpeta_indexeddb(const std::filesystem::path& carpeta_webview,
                                        const comun::Url& url);

// What a set-aside moves, in order: the folders that hold the origin's stored databases.
std::vector<std::filesystem::path> carpetas_para_apartar(
    const std::filesystem::path& carpeta_webview, const comun::Url& url);

// The origin's database files: existe when its folder exists, and the files directly in each
// database sub-folder, summed (the newest time over all of them).
MedidaDeCarpeta medir_indexeddb(const std::filesystem::path& carpeta_del_origen);

}  // namespace caja::equipo
