import { listRooms, type Room } from '../api';
import { RemoteEntitySelect, type CandidateRequest } from '../shared/RemoteEntitySelect';

const loadRoomCandidates = ({ keyword, page, pageSize }: CandidateRequest) => listRooms({ keyword, page, pageSize });
const roomId = (room: Room) => room.id;
const roomName = (room: Room) => room.name;
const roomMeta = (room: Room) => `#${room.id}`;

export interface RoomSelectProps {
  value: string;
  onChange: (id: string, room?: Room) => void;
  selectedLabel?: string;
}

export function RoomSelect({ value, onChange, selectedLabel }: RoomSelectProps) {
  return (
    <RemoteEntitySelect<Room>
      value={value}
      onChange={onChange}
      loadItems={loadRoomCandidates}
      getId={roomId}
      getLabel={roomName}
      getMetaLabel={roomMeta}
      selectedLabel={selectedLabel}
      placeholder="搜索并选择房间"
      emptyLabel="不绑定房间"
      noMatchText="没有匹配房间"
      loadErrorText="加载房间失败"
      clearLabel="清除绑定房间"
      expandLabel="展开房间列表"
    />
  );
}
