// The room picker: the rooms list searched and paged in a remote select, "no room" as its empty choice.
import { listRooms, type Room } from '../api';
import { RemoteEntitySelect, type CandidateRequest, type RemoteEntitySelectProps } from './RemoteEntitySelect';

const loadRoomCandidates = ({ keyword, page, pageSize }: CandidateRequest) => listRooms({ keyword, page, pageSize });

/** How the room picker shows rooms and names its parts: everything but its value and its loader. */
export const roomChoice = {
  getId: (room: Room) => room.id,
  getLabel: (room: Room) => room.name,
  getMetaLabel: (room: Room) => `#${room.id}`,
  placeholder: '搜索并选择房间',
  emptyLabel: '不绑定房间',
  noMatchText: '没有匹配房间',
  loadErrorText: '加载房间失败',
  clearLabel: '清除绑定房间',
  expandLabel: '展开房间列表',
} satisfies Partial<RemoteEntitySelectProps<Room>>;

export interface RoomSelectProps {
  value: string;
  onChange: (id: string, room?: Room) => void;
  selectedLabel?: string;
}

export function RoomSelect({ value, onChange, selectedLabel }: RoomSelectProps) {
  return (
    <RemoteEntitySelect<Room>
      {...roomChoice}
      value={value}
      onChange={onChange}
      loadItems={loadRoomCandidates}
      selectedLabel={selectedLabel}
    />
  );
}
