# Builds one installer package with wixl, then sets in it what wixl (msitools 0.101) cannot
# express: component conditions and further secure properties.
# -DWIXL=<wixl> -DMSIBUILD=<msibuild> -DMSIINFO=<msiinfo> -DSOURCE=<.wxs> -DOUTPUT=<.msi>
# "-DDEFINES=<name=value;...>" (the .wxs's variables; those named *Source are files)
# "-DCONDITIONS=<component=condition;...>" "-DSECURE=<property;...>"

# wixl looks files up relative to its working folder only: it runs in / and is given the sources
# relative to it.
set(wixl_args -a x64)
foreach(define IN LISTS DEFINES)
    if(define MATCHES "^([A-Za-z]+Source)=(.*)$")
        file(RELATIVE_PATH source / ${CMAKE_MATCH_2})
        set(define ${CMAKE_MATCH_1}=${source})
    endif()
    list(APPEND wixl_args -D ${define})
endforeach()

# A failed step must not leave a package that a later build would take as done.
file(REMOVE ${OUTPUT})
set(partial ${OUTPUT}.partial)
execute_process(COMMAND ${WIXL} ${wixl_args} -o ${partial} ${SOURCE}
                WORKING_DIRECTORY / COMMAND_ERROR_IS_FATAL ANY)

function(run_query query)
    execute_process(COMMAND ${MSIBUILD} ${partial} -q "${query}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    # msibuild reports a failed query on its error stream and still exits with 0.
    if(NOT result EQUAL 0 OR output MATCHES "fail|CRITICAL")
        message(FATAL_ERROR "msibuild: ${query}\n${output}")
    endif()
endfunction()

foreach(pair IN LISTS CONDITIONS)
    string(REGEX MATCH "^([^=]+)=(.+)$" matched "${pair}")
    run_query("UPDATE `Component` SET `Condition` = '${CMAKE_MATCH_2}' WHERE `Component` = '${CMAKE_MATCH_1}'")
endforeach()

# wixl lists there the properties of its upgrade search; the others join them.
execute_process(COMMAND ${MSIINFO} export ${partial} Property
                OUTPUT_VARIABLE properties COMMAND_ERROR_IS_FATAL ANY)
if(NOT properties MATCHES "\nSecureCustomProperties\t([^\r\n]*)")
    message(FATAL_ERROR "wixl wrote no SecureCustomProperties")
endif()
set(secure "${CMAKE_MATCH_1}")
foreach(property IN LISTS SECURE)
    string(APPEND secure ";${property}")
endforeach()
run_query("UPDATE `Property` SET `Value` = '${secure}' WHERE `Property` = 'SecureCustomProperties'")

file(RENAME ${partial} ${OUTPUT})
