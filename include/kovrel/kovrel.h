/* Kovrel public interface, all of it.
 *
 *   kovrel/config.h    language glue: KOVREL_EXPORT, static checks
 *   kovrel/records.h   records shared with the host: engine values, keys,
 *                      fixed strings, random state, hash, safety handles,
 *                      lists, allocator blocks and table entries
 *   kovrel/motions.h   the motion records of the 21 update entries, their
 *                      options, the job data of an update entry
 *   kovrel/host.h      the resolver, the host function names and signatures,
 *                      the shared-memory keys
 *   kovrel/entries.h   the exported entries of the four libraries
 *
 * Plain C (C11) and C++ (C++17) alike; x86-64 only. docs/host-interface.md
 * describes the contracts behind every declaration.
 */
#ifndef KOVREL_KOVREL_H
#define KOVREL_KOVREL_H

#include "kovrel/config.h"
#include "kovrel/records.h"
#include "kovrel/motions.h"
#include "kovrel/host.h"
#include "kovrel/entries.h"

#endif /* KOVREL_KOVREL_H */
