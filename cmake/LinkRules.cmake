# Who may use whom, checked when the build is configured: core links neither sources nor
# Qt Widgets, sources does not link Qt Widgets (only ui does), and the program links neither:
# its window module does. The check walks each target's link interface to the end, imported
# targets included, so a library that brings Widgets in through another one (Qt's print module
# does) is caught as well.

# Sets `out` to what `target` names on its link line and in its link interface. Private links of
# a static library stand in its interface as $<LINK_ONLY:...>: they come without that wrapper.
# Aliases come as the targets they name; other generator expressions as they stand.
function(_tess_direct_links target out)
  get_target_property(_type ${target} TYPE)
  get_target_property(_libs ${target} INTERFACE_LINK_LIBRARIES)
  if(NOT _type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(_own ${target} LINK_LIBRARIES)
    if(_own)
      list(APPEND _libs ${_own})
    endif()
  endif()
  set(_items "")
  foreach(_lib IN LISTS _libs)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _lib "${_lib}")
    if(NOT _lib MATCHES "^\\$<" AND TARGET ${_lib})
      get_target_property(_alias ${_lib} ALIASED_TARGET)
      if(_alias)
        set(_lib ${_alias})
      endif()
    endif()
    list(APPEND _items "${_lib}")
  endforeach()
  set(${out} "${_items}" PARENT_SCOPE)
endfunction()

# Sets `out` to the targets `target` reaches through its link libraries, each as the chain
# that led to it ("a -> b -> c").
function(_tess_reach target chain out)
  set(_found "")
  _tess_direct_links(${target} _libs)
  foreach(_lib IN LISTS _libs)
    if(_lib MATCHES "^\\$<" OR NOT TARGET ${_lib})
      continue()
    endif()
    if(_lib IN_LIST _tess_seen)
      continue()
    endif()
    list(APPEND _tess_seen ${_lib})
    set(_tess_seen "${_tess_seen}" PARENT_SCOPE)
    list(APPEND _found "${chain} -> ${_lib}")
    _tess_reach(${_lib} "${chain} -> ${_lib}" _deeper)
    set(_tess_seen "${_tess_seen}" PARENT_SCOPE)
    list(APPEND _found ${_deeper})
  endforeach()
  set(${out} "${_found}" PARENT_SCOPE)
endfunction()

# tess_forbid_links(TARGET WHAT PATTERN...): configuration fails when TARGET reaches a target
# whose name matches one of the regular expressions; WHAT names them in the message.
function(tess_forbid_links target what)
  if(NOT TARGET ${target})
    return()
  endif()
  set(_tess_seen "")
  _tess_reach(${target} ${target} _chains)
  set(_bad "")
  foreach(_chain IN LISTS _chains)
    string(REGEX REPLACE "^.* -> " "" _last "${_chain}")
    foreach(_pattern IN LISTS ARGN)
      if(_last MATCHES "${_pattern}")
        list(APPEND _bad "${_chain}")
      endif()
    endforeach()
  endforeach()
  if(_bad)
    list(JOIN _bad "\n  " _text)
    message(FATAL_ERROR "Link rule broken: ${target} must not link ${what}:\n  ${_text}")
  endif()
endfunction()

# Walks what `target` links, for tess_link_without: our static libraries (as archives), object
# libraries and outside (imported) targets; libraries whose name matches `skip` are left out
# together with everything only they bring in.
function(_tess_collect target skip)
  _tess_direct_links(${target} _libs)
  foreach(_lib IN LISTS _libs)
    if(_lib MATCHES "^\\$<TARGET_OBJECTS:")
      list(APPEND _tess_objects "${_lib}")
      continue()
    endif()
    if(_lib MATCHES "^\\$<")
      continue()
    endif()
    if(NOT TARGET ${_lib})
      # A plain library, or an imported target of another folder: passed on as it stands (the
      # caller's folder must know such a target, or the configuration fails saying so).
      list(APPEND _tess_outside ${_lib})
      continue()
    endif()
    if(_lib MATCHES "${skip}" OR _lib IN_LIST _tess_seen)
      continue()
    endif()
    list(APPEND _tess_seen ${_lib})
    get_target_property(_imported ${_lib} IMPORTED)
    get_target_property(_t ${_lib} TYPE)
    if(_imported)
      list(APPEND _tess_outside ${_lib})
    elseif(_t STREQUAL "STATIC_LIBRARY")
      list(APPEND _tess_archives ${_lib})
      _tess_collect(${_lib} "${skip}")
    elseif(_t STREQUAL "OBJECT_LIBRARY")
      list(APPEND _tess_outside ${_lib})
    else()
      _tess_collect(${_lib} "${skip}")
    endif()
  endforeach()
  foreach(_v _tess_seen _tess_archives _tess_objects _tess_outside)
    set(${_v} "${${_v}}" PARENT_SCOPE)
  endforeach()
endfunction()

# tess_link_without(TARGET ROOT SKIP): links the shared module TARGET with everything ROOT
# links except the libraries whose name matches the regular expression SKIP. Their symbols stay
# undefined in the module and are taken at load time from the program that loads it, so the
# process holds one copy of them (of core's settings, lists and hooks above all).
function(tess_link_without target root skip)
  set(_tess_seen "")
  set(_tess_archives "")
  set(_tess_objects "")
  set(_tess_outside "")
  get_target_property(_root_type ${root} TYPE)
  if(_root_type STREQUAL "STATIC_LIBRARY")
    set(_tess_archives ${root})
  endif()
  _tess_collect(${root} "${skip}")
  set(_files "")
  foreach(_a IN LISTS _tess_archives)
    list(APPEND _files "$<TARGET_FILE:${_a}>")
  endforeach()
  list(REMOVE_DUPLICATES _tess_objects)
  # By file, not by target: a target would bring the skipped libraries back with its interface.
  target_link_libraries(${target} PRIVATE ${_tess_objects} -Wl,--start-group ${_files} -Wl,--end-group
                        ${_tess_outside})
  set(_built ${_tess_archives})
  foreach(_o IN LISTS _tess_objects)
    string(REGEX REPLACE "^\\$<TARGET_OBJECTS:(.*)>$" "\\1" _o "${_o}")
    list(APPEND _built ${_o})
  endforeach()
  if(_built)
    add_dependencies(${target} ${_built})
  endif()
endfunction()

# The project's rules; ui, the window module and the test programs may link everything.
function(tess_check_link_rules)
  tess_forbid_links(core "sources or Qt Widgets" "^sources$" "^sources_" "^Qt6?::Widgets$")
  tess_forbid_links(sources "Qt Widgets" "^Qt6?::Widgets$")
  # A command-line alarm loads only what core needs; the window module brings the rest.
  tess_forbid_links(tessaline "sources, ui or Qt Gui" "^sources" "^ui" "^Qt6?::(Gui|Widgets)$")
endfunction()
