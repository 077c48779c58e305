#pragma once

namespace caja {

// Keeps the blocks of a print request (the request's text, its decoded ticket: one or two MiB
// each) in the heap once freed, instead of handing them back to the system after every message:
// getting them again page by page from the system costs more than the whole request otherwise.
// The heap gives memory back once more than a few requests' worth lies free.
void ajustar_memoria_para_tickets();

}  // namespace caja
