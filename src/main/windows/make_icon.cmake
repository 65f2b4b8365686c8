# Builds the executable's icon: one PNG image per size, stored as PNG in the .ico file.
# -DARTWORK=<square PNG> -DSIZED_DIR=<folder with NxN.png to prefer> -DWORK_DIR=<scratch>
# -DOUTPUT=<.ico> -DSIZES=16;24;...  -DCONVERT=<ImageMagick convert> -DICOTOOL=<icotool>
set(raw_args "")
file(MAKE_DIRECTORY ${WORK_DIR})
foreach(size IN LISTS SIZES)
    set(image ${WORK_DIR}/${size}x${size}.png)
    if(EXISTS ${SIZED_DIR}/${size}x${size}.png)
        set(source ${SIZED_DIR}/${size}x${size}.png)
    else()
        set(source ${ARTWORK})
    endif()
    execute_process(
        COMMAND ${CONVERT} ${source} -resize ${size}x${size}! -define png:exclude-chunks=date,time
                -strip PNG32:${image}
        COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND raw_args --raw=${image})
endforeach()
execute_process(COMMAND ${ICOTOOL} --create --output=${OUTPUT} ${raw_args} COMMAND_ERROR_IS_FATAL ANY)
